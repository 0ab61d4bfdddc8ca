"""The update cycle end to end: the service against the fake provider, judged by its log file,
the settings file and the requests the provider received."""

import configparser
import os
import re
import signal
import socket
import subprocess
import time

import pytest

from conftest import ip
from zarvo import LONG, FakeProvider, ProgramDir, tls_certificate, wait_for, write_ini

RULE = "#" * 96


def banner(title):
    return [RULE, title.ljust(95) + "#", RULE]


START, END, END_WITH_ERRORS = banner("#START"), banner("#ENDE"), banner("#ENDE WITH ERRORS")
HOST = "myhost.zarvo.example"
# The fake provider speaks plain http, so every update with credentials carries this line.
READABLE = ("Warning: the provider password crosses the network readable: ZARVOServer is "
            "http://, not https://")
NO_UPDATE = "No update was sent for the IP Address: none was found; the next cycle tries again."


@pytest.fixture
def provider(tmp_path):
    provider = FakeProvider(tmp_path)
    yield provider
    provider.stop()


@pytest.fixture
def service(tmp_path, build_dir, provider):
    """A program directory set up for the provider; settings(**keys) rewrites its INI file."""
    program = ProgramDir(tmp_path / "program", build_dir)

    def settings(application=None, account=None, zarvo=None, wan=None):
        sections = {
            "Application": {"Interval": "10", "IsDebug": "True", "Loglevel": "4",
                            "ZARVOUpdater": "on", "Email": "off", **(application or {})},
            "ZARVO": {"ZARVOServer": provider.url, "WANIPAdress": f"{provider.url}/meineip.php",
                      **(zarvo or {})},
            "ACCOUNT": {"Username": "demo", "Password": "secret", "Host": HOST,
                        **(account or {})},
            "WAN": dict(wan or {}),
        }
        write_ini(program.ini, sections)

    program.settings = settings
    settings()
    yield program
    program.kill()


def ended_cycles(program):
    return sum(1 for line in program.log_lines() if line.startswith("#ENDE"))


def run_cycles(program, count=1, env=None, timeout=LONG):
    """Starts the service, waits for `count` finished cycles and stops it."""
    program.start("-debug", env={"ZARVO_TICK_MS": "20", **(env or {})})
    wait_for(lambda: ended_cycles(program) >= count, timeout, what=f"{count} cycle(s)")
    assert program.stop() == 0
    return program.log_lines()


def stored_address(program, key="LastIPAdress"):
    ini = configparser.ConfigParser()
    ini.read(program.ini)
    return ini.get("WAN", key, fallback=None)


def test_first_cycle_finds_the_address_updates_and_stores_it(service, provider):
    assert run_cycles(service) == [
        *START,
        "Read INI File",
        f"Get external IP Address from: {provider.url}/meineip.php",
        "The external IP Address is: 84.1.2.3",
        f"Update this Host: {HOST}",
        READABLE,
        "Your hostname has been updated.",
        *END,
    ]
    assert stored_address(service) == "84.1.2.3"
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", stored_address(service, "LastUpdate"))
    echo, = provider.requests("/meineip.php")
    assert (echo["method"], echo["user"], echo["body"]) == ("GET", None, "")
    update, = provider.updates()
    assert update["method"] == "POST"
    assert update["path"] == f"/nic/update?hostname={HOST}&myip=84.1.2.3"
    assert (update["user"], update["password_ok"]) == ("demo", True)
    assert update["user_agent"] == "Tovik ZARVOUpdater/Linux-1.0.0 support@zarvo.example"
    assert (update["content_type"], update["body"]) == ("TEXT", "1")


def test_the_first_tick_runs_at_once_and_the_next_cycle_waits_for_the_interval(service):
    service.settings(application={"Interval": "10"})
    service.start("-debug", env={"ZARVO_TICK_MS": "50"})
    wait_for(lambda: ended_cycles(service) == 1, timeout=2.0, what="the first cycle")
    time.sleep(1.0)  # 20 ticks, far from the 600 of ten minutes
    assert ended_cycles(service) == 1
    assert service.stop() == 0


def test_the_next_cycle_comes_after_interval_times_sixty_ticks(service, provider):
    service.settings(application={"Interval": "1"})
    service.start("-debug", env={"ZARVO_TICK_MS": "10"})
    wait_for(lambda: ended_cycles(service) >= 2, timeout=LONG, what="two cycles")
    assert service.stop() == 0
    first, second = [entry["time"] for entry in provider.requests("/meineip.php")][:2]
    assert 0.6 * 0.9 <= second - first, "60 ticks of 10 ms lie between two cycles"
    assert service.log_lines()[len(START) + 6 + len(END) + len(START):][:4] == [
        "Read INI File",
        f"Get external IP Address from: {provider.url}/meineip.php",
        "The external IP Address is: 84.1.2.3",
        "There is no new IP Address.",
    ]


def test_a_static_address_equal_to_the_stored_one_makes_no_request(service, provider):
    service.settings(account={"StaticIPAddress": "84.9.9.9"}, wan={"LastIPAdress": "84.9.9.9"})
    assert run_cycles(service) == [*START, "Read INI File", "There is no new IP Address.", *END]
    assert provider.requests() == []


def test_an_echo_page_without_a_public_address_sends_no_update(service, provider):
    provider.control(echo_body="<html>Your router: 192.168.1.1</html>")
    assert run_cycles(service)[len(START) + 2:-len(END)] == [
        "The echo page shows no public IP Address: 192.168.1.1",
        "The external IP Address is: ",
        "The external IP Address can not taken!",
        NO_UPDATE,
    ]
    assert provider.updates() == []


@pytest.mark.parametrize("stored, expected", [
    ("", ["The external IP Address is: 84.1.2.3"]),
    ("84.1.2.3", ["The external IP Address is: 84.1.2.3", "There is no new IP Address."]),
])
def test_switched_off_it_still_looks_but_never_updates(service, provider, stored, expected):
    service.settings(application={"ZARVOUpdater": "On"}, wan={"LastIPAdress": stored})
    lines = run_cycles(service)
    assert lines[len(START) + 2:] == [
        *expected, "ZARVOUpdater is offline, please check Mode in the INI file.", *END]
    assert provider.updates() == []


ANSWERS = [
    ("good 84.1.2.3", "Your hostname has been updated."),
    ("good\r\n84.1.2.3", "Your hostname has been updated."),
    ("nochg 84.1.2.3", "This update was identical to your last update, so no changes were made "
                       "to your hostname configuration."),
    ("nofqdn", f"The hostname you specified {HOST} was not valid."),
    ("nohost", f"The specified hostname {HOST} does not exist."),
    ("!yours", f"The specified hostname {HOST} does not belong to you."),
    ("badauth", "Invalid username or password. Authentication failed."),
    ("notfqdn", f"The hostname you specified {HOST} was not valid."),
    ("abuse", "Unknown response"),
    ("badagent", "Your user agent is not valid."),
    ("badsys", "The system parameter is invalid."),
    ("dnserr", "A DNS error has occurred on our end. We apologize for any inconvenience."),
    ("disabled", "Account Disabled or Locked."),
    ("911", "A critical error has occurred on our end. We apologize for any inconvenience."),
    ("Maximum*update", "The maximum update possibility is achieved."),
    ("Maximum update", "Unknown response"),
    ("GOOD", "Unknown response"),
    ("nohost but goodness first", "Your hostname has been updated."),
    ("", "Unknown response"),
]


@pytest.mark.parametrize("answer, message", ANSWERS)
def test_every_provider_answer_gets_its_message_and_good_and_nochg_store(service, provider,
                                                                        answer, message):
    provider.control(answer=answer)
    lines = run_cycles(service)
    assert lines[-len(END) - 1] == message
    expected = "84.1.2.3" if message in (ANSWERS[0][1], ANSWERS[2][1]) else None
    assert stored_address(service) == expected


def test_a_server_error_page_is_an_unknown_response(service, provider):
    provider.control(answer="<html><body>Internal Server Error</body></html>", status=500)
    assert run_cycles(service)[-len(END) - 1] == "Unknown response"


@pytest.mark.parametrize("application, zarvo, error", [
    ({}, {"WANIPAdress": "http://127.0.0.1"}, "[5] Invalid procedure call or argument"),
    ({}, {"WANIPAdress": ""}, "[5] Invalid procedure call or argument"),
    ({"ErrorCounter": "abc"}, {}, "[13] Type mismatch"),
    ({"ErrorCounter": "40000"}, {}, "[6] Overflow"),
])
def test_a_runtime_error_ends_the_cycle_in_the_error_handler(service, provider, application,
                                                             zarvo, error):
    service.settings(application=application, zarvo=zarvo)
    lines = run_cycles(service)
    prefix = [] if application else ["Read INI File"]
    assert lines[:len(START) + len(prefix) + 1 + len(END_WITH_ERRORS)] == [
        *START, *prefix, error, *END_WITH_ERRORS]
    assert f"event type=109 id=1: {error}" in service.events()
    assert provider.requests() == []


def test_a_bad_interval_is_reported_even_though_it_stops_the_log(service, provider):
    # "Interval" is read before "IsDebug", so the failed load leaves logging off.
    service.settings(application={"Interval": "abc"})
    service.start("-debug", env={"ZARVO_TICK_MS": "20"})
    wait_for(lambda: len(service.events()) >= 2, what="the load's and a cycle's error entry")
    assert service.stop() == 0
    assert set(service.events()) == {"event type=109 id=1: [13] Type mismatch"}
    assert service.log_lines() == []
    assert provider.requests() == []


def test_the_cycle_after_an_error_runs_on_time(service, provider):
    service.settings(application={"Interval": "1"}, zarvo={"WANIPAdress": "http://127.0.0.1"})
    service.start("-debug", env={"ZARVO_TICK_MS": "10"})
    wait_for(lambda: ended_cycles(service) >= 2, what="two failed cycles")
    assert service.stop() == 0
    assert len(service.events()) >= 2


def test_a_pause_during_a_cycle_holds_after_it(service, provider):
    service.settings(application={"Interval": "0"})
    provider.control(delay=0.5)
    service.start("-debug", env={"ZARVO_TICK_MS": "20"})
    wait_for(lambda: any(line.startswith("Get external") for line in service.log_lines()),
             what="the echo request")
    service.signal(signal.SIGUSR1)
    wait_for(lambda: ended_cycles(service) == 1, what="the cycle's end")
    time.sleep(0.5)
    assert ended_cycles(service) == 1, "no cycle while paused"
    provider.control(delay=0)
    service.signal(signal.SIGUSR2)
    wait_for(lambda: ended_cycles(service) >= 2, what="a cycle after continue")
    assert service.stop() == 0


def test_a_stop_during_a_stalled_request_ends_within_a_second(service, provider):
    provider.control(delay=30)
    service.start("-debug", env={"ZARVO_TICK_MS": "20"})
    wait_for(lambda: any(line.startswith("Get external") for line in service.log_lines()),
             what="the echo request")
    started = time.monotonic()
    assert service.stop() == 0
    assert time.monotonic() - started < 1.0
    assert service.log_lines()[-1].startswith("Get external"), "nothing is written half-done"


def test_an_edited_settings_file_counts_from_the_next_cycle(service, provider):
    service.settings(application={"Interval": "1"})
    service.start("-debug", env={"ZARVO_TICK_MS": "20"})
    wait_for(lambda: ended_cycles(service) == 1, what="the first cycle")
    service.settings(application={"Interval": "1"}, account={"Host": "other.zarvo.example"})
    provider.control(address="84.4.4.4")
    wait_for(lambda: ended_cycles(service) == 2, what="the second cycle")
    assert service.stop() == 0
    assert provider.updates()[-1]["path"] == "/nic/update?hostname=other.zarvo.example&myip=84.4.4.4"


def test_a_save_is_answered_by_a_cycle_at_the_next_tick_and_the_own_write_is_not(service):
    service.start("-debug")  # real one-second ticks, ten minutes apart
    wait_for(lambda: ended_cycles(service) == 1, what="the first cycle")
    time.sleep(2.5)  # the first cycle stored the address: that write is the service's own
    assert ended_cycles(service) == 1
    text = service.ini.read_text()
    for _ in range(5):  # a save writes key by key
        text = text.replace("Password=secret", "Password=secret ")
        service.ini.write_text(text)
    wait_for(lambda: ended_cycles(service) == 2, timeout=2.0, what="the cycle after the save")
    time.sleep(1.5)
    assert ended_cycles(service) == 2, "a burst of writes is one change"
    assert service.stop() == 0


def test_a_wrong_password_holds_the_updates_until_mended_and_nochg_confirms(service, provider):
    service.settings(application={"Interval": "0"}, account={"Password": "wrong"})
    service.start("-debug", env={"ZARVO_TICK_MS": "20"})
    wait_for(lambda: ended_cycles(service) >= 4, what="held cycles")
    assert sum(line.startswith("Updates held: ") for line in service.log_lines()) >= 2
    provider.control(answer="nochg 84.1.2.3")
    service.signal(signal.SIGUSR1)  # so that no cycle reads the file half-written
    wait_for(lambda: "Service paused" in service.stderr(), what="the pause")
    service.settings(application={"Interval": "0"})
    service.signal(signal.SIGUSR2)
    wait_for(lambda: "There is no new IP Address." in service.log_lines(), what="a quiet cycle")
    assert service.stop() == 0
    assert [update["answer"] for update in provider.updates()] == ["badauth", "nochg 84.1.2.3"]


def test_server_trouble_puts_the_next_update_off_for_1800_ticks(service, provider):
    # Ticks of 2 ms: an interval of a minute is 120 ms, the wait of 1,800 ticks 3.6 s.
    service.settings(application={"Interval": "1"})
    provider.control(answers=["911"])
    service.start("-debug", env={"ZARVO_TICK_MS": "2"})
    wait_for(lambda: len(provider.updates()) >= 2, what="the update after the wait")
    assert service.stop() == 0
    first, second = [update["time"] for update in provider.updates()][:2]
    assert second - first >= 3.6 * 0.95
    assert len(provider.requests("/meineip.php")) >= 20, "the echo page is read at every cycle"


def test_a_provider_refusing_the_post_gets_the_update_as_get(service, provider):
    provider.control(update_methods=["GET"])
    assert run_cycles(service)[-len(END) - 2:-len(END)] == [
        "The provider refuses POST; the update goes out again as GET.",
        "Your hostname has been updated."]
    assert [(update["method"], update["status"]) for update in provider.updates()] == [
        ("POST", 405), ("GET", 200)]


TWO = "home.zarvo.example,vpn.zarvo.example"


@pytest.mark.parametrize("provider_name, settings, fake, paths, records", [
    # deSEC keeps the AAAA record another device set only when told to preserve it
    ("desec", {}, {"style": "desec", "registered": {HOST: {"AAAA": "2a00::9"}}},
     [f"?hostname={HOST}&myip=84.1.2.3&myipv6=preserve"], {HOST: {"A": "84.1.2.3", "AAAA": "2a00::9"}}),
    ("selfhost", {"IPv6": "on", "StaticIPv6Address": "2a00::5"}, {},
     [f"?hostname={HOST}&myip=84.1.2.3", f"?hostname={HOST}&myip=2a00::5"],
     {HOST: {"A": "84.1.2.3", "AAAA": "2a00::5"}}),
    # several names in one request, one answer line each
    ("dyndns", {"Host": TWO}, {}, [f"?hostname={TWO}&myip=84.1.2.3"],
     {name: {"A": "84.1.2.3"} for name in TWO.split(",")}),
    ("he", {"Host": TWO}, {"names_per_request": 1},
     [f"?hostname={name}&myip=84.1.2.3" for name in TWO.split(",")],
     {name: {"A": "84.1.2.3"} for name in TWO.split(",")}),
])
def test_a_providers_rules_shape_its_requests(service, provider, provider_name, settings, fake,
                                              paths, records):
    application = {key: settings[key] for key in ("IPv6",) if key in settings}
    account = {key: value for key, value in settings.items() if key not in application}
    service.settings(application=application, account=account,
                     zarvo={"Provider": provider_name})
    provider.control(update_methods=["GET"], **fake)
    lines = run_cycles(service)
    assert [(update["method"], update["path"]) for update in provider.updates()] == [
        ("GET", "/nic/update" + path) for path in paths]
    assert provider.records() == records
    names = settings.get("Host", HOST).split(",")
    if len(names) > 1:
        assert [line for line in lines if line.endswith("updated.")] == [
            f"{name}: Your hostname has been updated." for name in names]
        ini = configparser.ConfigParser()
        ini.read(service.ini)
        assert [ini.get(f"WAN {name}", "LastIPAdress") for name in names] == ["84.1.2.3"] * 2


@pytest.fixture
def mail_server(tmp_path):
    from smtp_server import SmtpServer
    with SmtpServer(tmp_path / "smtp") as server:
        yield server


def mail_settings(server, limit="5"):
    return {"Email": "on", "Email_Server": f"127.0.0.1:{server.port}",
            "Email_Receiver": "admin@zarvo.example", "Email_Sender": "zarvo@zarvo.example",
            "ErrorCounter": limit}


def subjects(server):
    import email
    return [email.message_from_bytes(message.data)["Subject"] for message in server.messages]


def test_a_successful_update_mails_the_success_report(service, provider, mail_server):
    import email
    service.settings(application=mail_settings(mail_server))
    run_cycles(service)
    wait_for(lambda: mail_server.messages, what="the report mail")
    message = email.message_from_bytes(mail_server.messages[0].data)
    assert message["Subject"] == "ZARVOUpdater Success"
    assert message["X-Priority"].startswith("3")
    assert mail_server.messages[0].rcpt_tos == ["admin@zarvo.example"]
    html = message.get_payload(decode=True).decode("utf-8")
    assert "ZARVO Update erfolgreich abgeschlossen" in html
    assert "Your hostname has been updated." in html
    assert f"{HOST}" in html and "84.1.2.3" in html


def test_the_error_handler_mails_the_plain_error_text(service, provider, mail_server):
    import email
    service.settings(application=mail_settings(mail_server),
                     zarvo={"WANIPAdress": "http://127.0.0.1"})
    run_cycles(service)
    wait_for(lambda: mail_server.messages, what="the error mail")
    message = email.message_from_bytes(mail_server.messages[0].data)
    assert message["Subject"] == "ZARVOUpdater ERROR"
    assert message.get_payload(decode=True) == b"!ERROR: [5] Invalid procedure call or argument"


def test_error_mails_stop_at_the_limit_until_a_success(service, provider, mail_server):
    service.settings(application={**mail_settings(mail_server, limit="2"), "Interval": "0"})
    # An answer that holds nothing: "badauth" would hold the updates after the first.
    provider.control(answers=["Maximum*update"] * 3 + ["good 84.1.2.3"])
    service.start("-debug", env={"ZARVO_TICK_MS": "20"})
    wait_for(lambda: ended_cycles(service) >= 4, what="four update cycles")
    service.signal(signal.SIGUSR1)
    wait_for(lambda: "Service paused" in service.stderr(), what="the pause")
    provider.control(address="84.7.7.7", answer="badauth")
    cycles = ended_cycles(service)
    service.signal(signal.SIGUSR2)
    wait_for(lambda: ended_cycles(service) > cycles, what="a cycle after the success")
    assert service.stop() == 0
    wait_for(lambda: len(mail_server.messages) >= 4, what="four mails")
    assert subjects(mail_server)[:4] == [
        "ZARVOUpdater ERROR", "ZARVOUpdater ERROR", "ZARVOUpdater Success", "ZARVOUpdater ERROR"]


def test_a_stop_while_a_mail_waits_for_a_silent_server_ends_within_a_second(service, provider):
    import socket
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen()
        port = silent.getsockname()[1]
        service.settings(application={"Email": "on", "Email_Server": f"127.0.0.1:{port}",
                                      "Email_Receiver": "admin@zarvo.example",
                                      "Email_Sender": "zarvo@zarvo.example"})
        service.start("-debug", env={"ZARVO_TICK_MS": "20"})
        wait_for(lambda: "Your hostname has been updated." in service.log_lines(),
                 what="the update before the mail")
        time.sleep(0.3)
        started = time.monotonic()
        assert service.stop() == 0
        assert time.monotonic() - started < 1.0
    assert service.log_lines()[-1] == "Your hostname has been updated.", \
        "nothing is written on the way out, not even the cancelled mail"


def closed_port():
    """A loopback port that nothing listens on, for the length of the test."""
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def test_a_failed_request_writes_its_cause_without_the_credentials(service, provider):
    port = closed_port()
    service.settings(zarvo={"ZARVOServer": f"http://demo:secret@127.0.0.1:{port}",
                            "WANIPAdress": f"http://demo:secret@127.0.0.1:{port}/meineip.php"})
    lines = run_cycles(service)
    echo, update = (f"http://127.0.0.1:{port}/meineip.php",
                    f"http://127.0.0.1:{port}/nic/update?hostname={HOST}&myip=84.1.2.3")
    assert [line.rsplit(" port ", 1)[0] for line in lines] == [
        *START,
        "Read INI File",
        f"Get external IP Address from: {echo}",
        f"HTTP request failed: {echo}: Failed to connect to 127.0.0.1",
        "The external IP Address is: ",
        "The external IP Address can not taken!",
        NO_UPDATE,
        *END,
    ]
    service.log.unlink()
    service.settings(zarvo={"ZARVOServer": f"http://demo:secret@127.0.0.1:{port}"},
                     account={"StaticIPAddress": "84.1.2.3"})
    assert [line.rsplit(" port ", 1)[0] for line in run_cycles(service)][len(START) + 1:] == [
        f"Update this Host: {HOST}",
        READABLE,
        f"HTTP request failed: {update}: Failed to connect to 127.0.0.1",
        "Unknown response",
        *END,
    ]


@pytest.mark.parametrize("update_host", ["127.0.0.1", "localhost"])
def test_over_https_basic_goes_at_once_and_only_to_the_name_the_certificate_has(
        service, tmp_path, update_host):
    # One server under two names: the connection and the TLS session of the echo page must not
    # carry the update, with its password, to the name the certificate lacks.
    server, ca = tls_certificate(tmp_path, names="IP:127.0.0.1")
    https = FakeProvider(tmp_path, tls_cert=server)
    try:
        port = https.url.rsplit(":", 1)[1]
        service.settings(zarvo={"ZARVOServer": f"https://{update_host}:{port}",
                                "WANIPAdress": f"{https.url}/meineip.php"})
        lines = run_cycles(service, env={"ZARVO_CA_FILE": str(ca)})
        assert "The external IP Address is: 84.1.2.3" in lines
        updates = [(entry["status"], entry["user"]) for entry in https.requests("/nic/update")]
        if update_host == "127.0.0.1":
            assert updates == [(200, "demo")]
            assert "Your hostname has been updated." in lines
        else:
            assert updates == []
            assert (f"HTTP request failed: https://localhost:{port}/nic/update?hostname={HOST}"
                    "&myip=84.1.2.3: SSL: no alternative certificate subject name matches target "
                    "host name 'localhost'") in lines
    finally:
        https.stop()


def test_an_echo_url_libcurl_refuses_is_named_with_the_reason(service, provider):
    service.settings(zarvo={"WANIPAdress": "http://1. 2.3.4/meineip.php"})
    lines = run_cycles(service)
    assert ("HTTP request failed: http://1. 2.3.4/meineip.php: Invalid procedure call or "
            "argument: URL not accepted: Bad hostname") in lines


def test_a_continue_during_a_cycle_leaves_the_next_run_to_the_tick(service, provider):
    # Every tick runs a cycle, and the echo page answers later than one tick.
    service.settings(application={"Interval": "0"}, wan={"LastIPAdress": "84.1.2.3"})
    provider.control(delay=0.6)
    service.start(env={"ZARVO_TICK_MS": "400"})
    wait_for(lambda: any(line.startswith("Get external") for line in service.log_lines()),
             what="the first echo request")
    service.signal(signal.SIGUSR2)
    wait_for(lambda: len(provider.requests("/meineip.php")) >= 2, what="the second echo request")
    assert service.stop() == 0
    first, second = [entry["time"] for entry in provider.requests("/meineip.php")][:2]
    assert second - first >= 0.6 + 0.4 * 0.9, "a whole tick follows the end of the cycle"


def test_a_pause_keeps_the_ticks_counted_before_it(service, provider):
    # 60 ticks of 50 ms: 3 s between runs. Paused after half of them, the run comes about
    # 1.5 s after the continue, not 3 s.
    service.settings(application={"Interval": "1"}, wan={"LastIPAdress": "84.1.2.3"})
    service.start(env={"ZARVO_TICK_MS": "50"})
    wait_for(lambda: ended_cycles(service) == 1, what="the first cycle")
    time.sleep(1.5)
    service.signal(signal.SIGUSR1)
    time.sleep(1.0)
    assert ended_cycles(service) == 1
    continued = time.time()
    service.signal(signal.SIGUSR2)
    wait_for(lambda: ended_cycles(service) == 2, what="the run after the continue")
    assert service.stop() == 0
    ran = provider.requests("/meineip.php")[1]["time"]
    assert 1.0 <= ran - continued <= 2.4


def test_a_failed_load_waits_a_minute_of_ticks_before_the_next_run(service, provider):
    # 20 ms ticks: a minute is 60 ticks, 1.2 s. "Interval" 0 (every tick) is never used for a
    # failed load.
    service.settings(application={"Interval": "abc"})
    service.start("-debug", env={"ZARVO_TICK_MS": "20"})
    wait_for(lambda: len(service.events()) == 2, what="the start's and the first cycle's entry")
    first = time.monotonic()
    time.sleep(0.8)
    assert len(service.events()) == 2, "no run before a minute of ticks"
    wait_for(lambda: len(service.events()) == 3, what="the next run")
    assert time.monotonic() - first >= 1.2 * 0.9
    service.settings(application={"Interval": "0"})
    wait_for(lambda: ended_cycles(service) >= 3, what="cycles on every tick once it loads")
    assert service.stop() == 0
    assert set(service.events()) == {"event type=109 id=1: [13] Type mismatch"}


# Inside the namespace only: no packet to or from these addresses leaves it.
STABLE6, DEPRECATED6, ULA6 = "2a00:1450:4001:82b::5", "2a00:1450:4001:82b::dead", "fd00:5::5"
ECHO6 = "2a00:1450:4001:82b::200e"  # what the fake provider's echo page shows over IPv6


@pytest.fixture
def ipv6_interface():
    """One end of a veth pair of the test's own (no dummy module on these kernels) with a stable
    global address, a unique-local one that lists before it and a deprecated one."""
    if not os.environ.get("ZARVO_TEST_NETNS"):
        pytest.skip("needs the private network namespace of scripts/run-e2e")

    def ip(*arguments):
        subprocess.run(["ip", *arguments], check=True, capture_output=True, timeout=LONG)

    ip("link", "add", "zarvo6a", "type", "veth", "peer", "name", "zarvo6b")
    try:
        ip("link", "set", "zarvo6a", "up")
        for address, lifetime in ((STABLE6, []), (ULA6, []), (DEPRECATED6, ["preferred_lft", "0"])):
            ip("-6", "addr", "add", f"{address}/64", "dev", "zarvo6a", "nodad", *lifetime)
        yield
    finally:
        ip("link", "del", "zarvo6a")


def test_ipv6_beside_ipv4_goes_out_in_one_update_and_both_are_stored(service, provider,
                                                                     ipv6_interface, mail_server):
    import email
    service.settings(application={"IPv6": "on", **mail_settings(mail_server)})
    assert run_cycles(service) == [
        *START,
        "Read INI File",
        f"Get external IP Address from: {provider.url}/meineip.php",
        "The external IP Address is: 84.1.2.3",
        "Get external IPv6 Address from: interface",
        f"The external IPv6 Address is: {STABLE6}",
        f"Update this Host: {HOST}",
        READABLE,
        "Your hostname has been updated.",
        *END,
    ]
    update, = provider.updates()
    assert update["path"] == f"/nic/update?hostname={HOST}&myip=84.1.2.3,{STABLE6}"
    assert (stored_address(service), stored_address(service, "LastIPv6Adress")) == (
        "84.1.2.3", STABLE6)
    wait_for(lambda: mail_server.messages, what="the report mail")
    html = email.message_from_bytes(mail_server.messages[0].data).get_payload(decode=True)
    for label, address in (("WAN IP Adresse:", "84.1.2.3"), ("WAN IPv6 Adresse:", STABLE6)):
        assert f"{label}                </td>".encode() in html and address.encode() in html


@pytest.mark.parametrize("application, zarvo, wan, answers, myips, stored6", [
    # DS-Lite: IPv6 alone, from an echo page named "localhost", so reached over IPv6 only
    ({"IPv4": "off"}, {"WANIPv6Source": "http://localhost:{port}/meineip.php"}, {}, [], [ECHO6],
     ECHO6),
    # one family changed: the single request still carries both, the separate one only it
    ({}, {}, {"LastIPAdress": "84.1.2.3"}, [], [f"84.1.2.3,{STABLE6}"], STABLE6),
    ({}, {"IPv6Request": "separate"}, {"LastIPAdress": "84.1.2.3"}, [], [STABLE6], STABLE6),
    ({}, {"IPv6Request": "separate"}, {}, [], ["84.1.2.3", STABLE6], STABLE6),
    # no IPv4 address (the echo page does not answer): no empty item in the list
    ({}, {"WANIPAdress": "http://127.0.0.1:1/meineip.php"}, {}, [], [STABLE6], STABLE6),
    # an answer that holds the updates holds the second family's request too
    ({}, {"IPv6Request": "separate"}, {}, ["badauth"], ["84.1.2.3"], None),
    ({}, {}, {"LastIPAdress": "84.1.2.3", "LastIPv6Adress": STABLE6}, [], [], STABLE6),
])
def test_ipv6_updates_carry_the_families_that_are_due(service, provider, ipv6_interface,
                                                      application, zarvo, wan, answers, myips,
                                                      stored6):
    port = provider.url.rsplit(":", 1)[1]
    zarvo = {key: value.format(port=port) for key, value in zarvo.items()}
    service.settings(application={"IPv6": "on", **application}, zarvo=zarvo, wan=wan)
    provider.control(answers=answers)
    lines = run_cycles(service)
    assert [update["path"].split("&myip=")[1] for update in provider.updates()] == myips
    assert stored_address(service, "LastIPv6Adress") == stored6
    if application:
        assert provider.requests("/meineip.php")[0]["ipv6"] is True
        assert lines[len(START) + 1:len(START) + 3] == [
            f"Get external IPv6 Address from: http://localhost:{port}/meineip.php",
            f"The external IPv6 Address is: {ECHO6}"]
        assert stored_address(service) is None


# tools/fake-router: miniupnpd in a namespace of its own, its LAN side here as 198.51.100.2/24.
ROUTER_LINE = re.compile(r"Get external IP Address from: router "
                         r"http://198\.51\.100\.1:\d+/rootDesc\.xml")
CARRIER_NAT = ("the line is behind the carrier's NAT (or another router) and cannot be reached "
               "over IPv4 from outside; switch IPv6 on, or ask the carrier for a public IPv4 "
               "address")


def updated_addresses(provider):
    return [update["path"].split("&myip=")[1] for update in provider.updates()]


def test_the_router_s_address_is_published_and_its_change_at_the_next_cycle(service, provider,
                                                                            router):
    service.settings(application={"Interval": "0"}, zarvo={"WANIPSource": "router"})
    service.start("-debug", env={"ZARVO_TICK_MS": "100"})
    wait_for(lambda: provider.updates(), what="the first update")
    (router / "stun-address").write_text("84.5.6.7\n")
    os.kill(int((router / "miniupnpd.pid").read_text()), signal.SIGUSR1)
    wait_for(lambda: len(provider.updates()) == 2, what="the update with the new address")
    assert service.stop() == 0
    assert updated_addresses(provider) == ["84.1.2.3", "84.5.6.7"]
    assert provider.requests("/meineip.php") == []
    lines = service.log_lines()[len(START) + 1:]
    assert ROUTER_LINE.fullmatch(lines[0])
    assert lines[1:3] == ["The external IP Address is: 84.1.2.3", f"Update this Host: {HOST}"]


@pytest.mark.parametrize("router, source, reported", [
    (["--wan", "100.64.0.2/10", "--no-stun"], "router", "The router reports no external IP Address"),
    (["--address", "100.64.1.2"], "router",
     "The router's external IP Address 100.64.1.2 is not public"),
    (["--wan", "100.64.0.2/10", "--no-stun"], "echo", "The router reports no external IP Address"),
], indirect=["router"])
def test_behind_the_carrier_s_nat_the_log_and_status_say_so_and_the_echo_page_s_address_goes_out(
        service, provider, router, tmp_path, source, reported):
    service.settings(application={"Interval": "0"}, zarvo={"WANIPSource": source})
    with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as notify:
        notify.bind(str(tmp_path / "notify.sock"))
        notify.settimeout(LONG)
        service.start(env={"NOTIFY_SOCKET": str(tmp_path / "notify.sock"), "ZARVO_TICK_MS": "100"})
        wait_for(lambda: notify.recv(4096).decode().endswith("; " + CARRIER_NAT),
                 what="the status line")
        wait_for(lambda: ended_cycles(service) >= 3, what="three cycles")
    assert service.stop() == 0
    assert [line for line in service.log_lines() if CARRIER_NAT in line] == [
        f"{reported}: {CARRIER_NAT}"]
    assert updated_addresses(provider) == ["84.1.2.3"]


@pytest.fixture
def silent_lan():
    """A LAN where no router answers: the SSDP group routed onto a veth pair of the test's own."""
    if not os.environ.get("ZARVO_TEST_NETNS"):
        pytest.skip("needs the private network namespace of scripts/run-e2e")
    ip("link", "add", "zarvo4a", "type", "veth", "peer", "name", "zarvo4b")
    try:
        for device in ("zarvo4a", "zarvo4b"):
            ip("link", "set", device, "up")
        ip("addr", "add", "198.51.100.2/24", "dev", "zarvo4a")
        ip("route", "add", "239.255.255.250/32", "dev", "zarvo4a")
        yield
    finally:
        ip("link", "del", "zarvo4a")


@pytest.mark.parametrize("echo_page, line, myips", [
    (True, "No UPnP router answered; the external IP Address comes from the echo page {}",
     ["84.1.2.3"]),
    (False, "No UPnP router answered; without WANIPAdress no update is sent", []),
])
def test_without_a_router_the_search_is_bounded_falls_back_and_a_stop_ends_it_at_once(
        service, provider, silent_lan, echo_page, line, myips):
    service.settings(zarvo={"WANIPSource": "router",
                            **({} if echo_page else {"WANIPAdress": ""})})
    lines = run_cycles(service)
    assert line.format(f"{provider.url}/meineip.php") in lines
    assert updated_addresses(provider) == myips
    assert "The external IP Address can not taken!" in lines or echo_page

    service.start("-debug", env={"ZARVO_TICK_MS": "20"})
    wait_for(lambda: service.log_lines().count("Read INI File") == 2, what="the search")
    time.sleep(0.5)
    started = time.monotonic()
    assert service.stop() == 0
    assert time.monotonic() - started < 1.0
    assert service.log_lines()[-1] == "Read INI File"
