#!/usr/bin/python3
"""What the real screen reader says: Orca listens while the real program is driven with the
keyboard alone, and every check reads the lines Orca's debug log gives as "SPEECH OUTPUT".

Runs on an X display of its own (DISPLAY) inside a private D-Bus session (dbus-run-session);
starts a window manager (openbox), Orca with speech-dispatcher and espeak-ng into ALSA's null
device, and the local update service when a road needs it. Orca's debug file is written through
a pseudo-terminal (script), so that it reaches the log line by line.

Usage: orca_speech_test.py UPDATER SERVICE BUILD_DIR IMG_DIR [--language CODE] [--print]
  --language  the locale's language for the program (en by default); the checks of texts are
              made against what the program shows, so they hold in every language
  --print     print what Orca said on arrival at each page, page by page
Every wait is on a line of the log, with a safety limit that UPDATER_TEST_TIME_SCALE stretches.
"""
import argparse
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCALE = float(os.environ.get("UPDATER_TEST_TIME_SCALE", "1"))
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*\[?\{")


class Failure(Exception):
    pass


class OrcaLog:
    """Orca's debug file, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.spoken = []  # every SPEECH OUTPUT text, in order
        self._offset = 0
        self._rest = ""

    def _read(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                f.seek(self._offset)
                data = f.read()
                self._offset = f.tell()
        except FileNotFoundError:
            return
        lines = (self._rest + data).split("\n")
        self._rest = lines.pop()
        for line in lines:
            match = SPEECH.search(line)
            if match:
                self.spoken.append(match.group(1))

    def mark(self):
        self._read()
        return len(self.spoken)

    def wait_for(self, what, since, seconds=30):
        """The index of the first text from `since` on that contains `what`; waits for it."""
        end = time.monotonic() + seconds * SCALE
        while True:
            self._read()
            for i in range(since, len(self.spoken)):
                if what in self.spoken[i]:
                    return i
            if time.monotonic() > end:
                raise Failure("Orca never said %r; it said since then:\n  %s" % (
                    what, "\n  ".join(self.spoken[since:]) or "(nothing)"))
            time.sleep(0.05)

    def between(self, start, end):
        self._read()
        return self.spoken[start:end]


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(names), check=True)


class Session:
    """The desktop a blind user has: window manager, speech, Orca; then the program."""

    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="orca-test-")
        self.processes = []
        self.env = dict(os.environ)
        home = os.path.join(self.work, "orca-home")
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "speech-dispatcher"))
        # Speech goes to ALSA's null device: nothing is heard, nothing waits for a sound card.
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "alsa"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule espeak-ng\n')
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, mode=0o700)
        self.env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"))
        self.log = OrcaLog(os.path.join(self.work, "orca-debug.log"))

    def start(self, command, log_name, env=None, cwd=None, stdout=None):
        out = open(os.path.join(self.work, log_name), "w")
        process = subprocess.Popen(command, stdout=stdout or out, stderr=out,
                                   env=env or self.env, cwd=cwd, start_new_session=True)
        self.processes.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(10 * SCALE)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    def start_desktop(self):
        self.start(["openbox"], "openbox.log")
        # Orca refuses to start while any other Orca of this user runs, also one in another
        # session; the one a test before this one stopped may still be on its way out.
        end = time.monotonic() + 60 * SCALE
        while subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                             stdout=subprocess.DEVNULL).returncode == 0:
            if time.monotonic() > end:
                raise Failure("another Orca of this user is running")
            time.sleep(0.1)
        mark = self.log.mark()
        # The debug file is the pseudo-terminal, which Python writes line by line, and script
        # copies each write to the log at once (-f); a plain file would be written in blocks.
        self.start(["script", "-qfc", "orca --debug-file=/dev/stdout", self.log.path],
                   "orca.log")
        # Orca is up, and listening, before the program starts, as a user's screen reader is.
        self.log.wait_for("Screen reader on", mark, 60)

    def start_service(self, catalogue):
        build = self.args.build
        port_file = os.path.join(self.work, "service.port")
        port = read_cache(build, "UPDATER_DEMO_PORT")
        service = self.start([self.args.service, "--root",
                              os.path.join(build, "demo", "catalogue", "roots", catalogue),
                              "--cert", os.path.join(build, "test-certs", "server.pem"),
                              "--key", os.path.join(build, "test-certs", "server.key"),
                              "--port", port], "service.log", stdout=open(port_file, "w"))
        # It prints its port once it listens.
        end = time.monotonic() + 30 * SCALE
        while not os.path.getsize(port_file):
            if service.poll() is not None or time.monotonic() > end:
                raise Failure("the local update service did not start on port " + port)
            time.sleep(0.05)
        return service

    def start_updater(self, home):
        """The program in a fresh resource folder, with `home` as HOME."""
        resources = tempfile.mkdtemp(dir=self.work, prefix="resources-")
        shutil.copytree(self.args.img, os.path.join(resources, "img"))
        env = dict(self.env)
        env["HOME"] = home
        locale = {"en": "en_US.UTF-8", "pl": "pl_PL.UTF-8", "de": "de_DE.UTF-8",
                  "da": "da_DK.UTF-8", "ro": "ro_RO.UTF-8"}[self.args.language]
        env["LANG"] = locale
        env.pop("LC_ALL", None)
        env.pop("LANGUAGE", None)
        return self.start([self.args.updater], "updater.log", env, resources)

    def close(self):
        for process in reversed(self.processes):
            self.stop(process)
        if os.environ.get("ORCA_TEST_KEEP"):
            print("kept " + self.work, file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)


def read_cache(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise Failure(name + " is not in the build's cache")


class Arrivals:
    """What Orca said on arrival at each page, for --print."""

    def __init__(self):
        self.pages = []

    def add(self, what, spoken):
        self.pages.append((what, spoken))


def arrive(log, since, heading, focused, arrivals, what, others=()):
    """Waits for Orca to speak the page: the heading as the page's name, its other texts, the
    focused control; all of it in this order. The index after the control's line."""
    start = log.wait_for(heading + " panel", since)
    end = log.wait_for(focused, start)
    spoken = log.between(start, end + 1)
    arrivals.add(what, spoken)
    for text in spoken:
        if "  " in text.strip():
            raise Failure("on arrival at %s Orca was given the tables' padding: %r" % (what, text))
    said = " ".join(spoken)
    at = 0
    for text in list(others) + [focused]:
        found = said.find(text, at)
        if found < 0:
            raise Failure("on arrival at %s Orca did not say %r after the heading; it said:\n  %s"
                          % (what, text, "\n  ".join(spoken)))
        at = found + len(text)
    return end + 1


def load_tables(sources):
    """The texts of the lang/ sources' tables by language and key, with the padding collapsed
    as speech gets them: the test keeps no copy of its own."""
    tables = {}
    names = {"englist": "en", "polish": "pl", "romanian": "ro", "danish": "da", "german": "de"}
    for source in sources:
        with open(source, encoding="utf-8") as f:
            text = f.read()
        for table in re.finditer(r"const \w+Table (\w+?)(?:_faults)? = \{(.*?)\n\};", text, re.S):
            entries = tables.setdefault(names[table.group(1)], {})
            for entry in re.finditer(r'/\* (\w+) \*/\s*((?:"(?:[^"\\]|\\.)*"\s*)+)',
                                     table.group(2)):
                pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', entry.group(2))
                value = "".join(pieces).encode().decode("unicode_escape").encode(
                    "latin-1").decode("utf-8")
                entries[entry.group(1)] = " ".join(value.split())
    return tables


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("updater")
    parser.add_argument("service")
    parser.add_argument("build")
    parser.add_argument("img")
    parser.add_argument("tables", nargs=2, help="lang/message_tables.cpp, lang/fault_texts.cpp")
    parser.add_argument("--language", default="en")
    parser.add_argument("--print", action="store_true")
    args = parser.parse_args()
    for name in ("updater", "service", "build", "img"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    tables = load_tables(args.tables)
    if args.language not in tables:
        raise SystemExit("no table for " + args.language)
    t = tables[args.language]
    session = Session(args)
    arrivals = Arrivals()
    failures = []
    try:
        session.start_desktop()
        offline_road(session, t, arrivals, args.language)
        update_road(session, t, arrivals)
    except Failure as e:
        failures.append(str(e))
    finally:
        session.close()
    if args.print:
        for what, spoken in arrivals.pages:
            print("%s:\n    %s" % (what, "\n    ".join(spoken)))
    if failures:
        print("FAILED: " + failures[0], file=sys.stderr)
        sys.exit(1)
    print("Orca said what each page needs.")


def heading(t, *keys):
    return " ".join(t[k] for k in keys if t[k])


def offline_road(session, t, arrivals, language):
    """No update service, nothing installed: page 1, the language choice there and back, then
    START, the checking page and the retry page, twice."""
    log = session.log
    home = tempfile.mkdtemp(dir=session.work, prefix="home-")
    mark = log.mark()
    updater = session.start_updater(home)
    after = arrive(log, mark, heading(t, "Welcome_to_your_Coordinator", "Firmware_Update_Tool"),
                   t["START"] + " push button", arrivals, "page 1",
                   [t["Please_click_start_to_begin"]])
    # The choice is named by its own label, never by the unseen spacer's spaces.
    key("Tab")
    name = {"en": "Language", "pl": "Język", "ro": "Limba", "da": "Sprog", "de": "Sprache"}
    combo = log.wait_for("combo box", after)
    if log.spoken[combo] != name[language] + " combo box.":
        raise Failure("the language choice was spoken as %r" % log.spoken[combo])
    # To the next language and back (from English: Polish and back): the pages are relabelled
    # twice while Orca keeps what it found of them.
    names = ["English", "Polish", "Romanian", "Danish", "German"]
    here = ["en", "pl", "ro", "da", "de"].index(language)
    there, away, back = (here + 1, "Down", "Up") if here < 4 else (here - 1, "Up", "Down")
    mark = log.mark()
    key(away)
    log.wait_for(names[there], mark)
    mark = log.mark()
    key(back)
    log.wait_for(names[here], mark)
    mark = log.mark()
    key("shift+Tab")
    log.wait_for(t["START"] + " push button", mark)
    mark = log.mark()
    key("space")
    checking = log.wait_for(heading(t, "Checking_for_the_latest_Version_of",
                                    "the_Coordinator_Update_Tool") + " panel", mark)
    offline = heading(t, "You_are_not_connected_to_the_Internet_or_there_is_a_network_error")
    arrive(log, mark, heading(t, "Checking_for_the_latest_Version_of",
                              "the_Coordinator_Update_Tool"), t["CANCEL"] + " push button",
           arrivals, "page 2 (after the language choice there and back)")
    after = arrive(log, checking, offline, t["TRY_AGAIN"] + " push button", arrivals,
                   "page 7 (after the language choice there and back)",
                   [t["Click_TRY_AGAIN_to_retry_the_tool_check_or_download"]])
    page7 = log.wait_for(offline + " panel", checking)
    for text in log.between(checking, page7):
        if "percent" in text or "%" in text:
            raise Failure("page 2's gauge was spoken as progress: %r" % text)
    # Flat review, a line up at a time from the focused button's line, reaches the heading.
    mark = log.mark()
    try:
        for _ in range(3):
            line = log.mark()
            key("KP_Home")
            if offline in log.spoken[log.wait_for("", line)]:
                break
        log.wait_for(offline, mark, 0)
    except Failure as e:
        raise Failure("flat review did not reach page 7's heading: " + str(e))
    # A second failure after TRY AGAIN is heard as the first was.
    mark = log.mark()
    key("space")
    after = arrive(log, mark, offline, t["TRY_AGAIN"] + " push button", arrivals,
                   "page 7 again, after TRY AGAIN",
                   [t["Click_TRY_AGAIN_to_retry_the_tool_check_or_download"]])
    session.stop(updater)


def update_road(session, t, arrivals):
    """The local service offers an update: pages 3, 4 (first waiting for another copy that holds
    the install directory) and 5; then, with the service gone, page 6."""
    log = session.log
    home = tempfile.mkdtemp(dir=session.work, prefix="home-")
    service = session.start_service("release-1")
    mark = log.mark()
    updater = session.start_updater(home)
    log.wait_for(t["START"] + " push button", mark)
    # Another copy's hold on the install directory, as a second copy's install lock is.
    install_dir = os.path.join(home, "Teval", "nV420Updater")
    os.makedirs(install_dir, exist_ok=True)
    held = os.open(install_dir, os.O_RDONLY)
    fcntl.flock(held, fcntl.LOCK_EX)
    mark = log.mark()
    key("space")
    after = arrive(log, mark, heading(t, "A_newer_version_of_this_update", "tool_is_available"),
                   t["UPDATE"] + " push button", arrivals, "page 3",
                   [t["Newest_version_is"], t["Click_update_to_download_newer_version"]])
    mark = log.mark()
    key("space")
    after = arrive(log, mark, heading(t, "Downloading_and_Updating_Software"),
                   t["CANCEL"] + " push button", arrivals, "page 4")
    # The worker finds the install directory held at once: the status, said on arrival, and
    # said again as the focused CANCEL's status.
    waiting = log.wait_for(t["Waiting_for_another_copy_of_the_updater"], after)
    arrivals.add("page 4, while another copy holds the install directory",
                 log.between(waiting, waiting + 1))
    os.close(held)
    back = log.wait_for(t["Please_wait"], waiting + 1)
    arrivals.add("page 4, once the other copy is done", log.between(back, back + 1))
    arrive(log, back, heading(t, "The_Coordinator_Firmware_Update", "Tool_is_now_up_to_date"),
           t["NEXT"] + " push button", arrivals, "page 5",
           [t["Plug_your_Coordinator_into_a_USB_port"]])
    session.stop(updater)
    session.stop(service)
    # The tool is installed now; with the service gone the check fails to page 6.
    mark = log.mark()
    updater = session.start_updater(home)
    log.wait_for(t["START"] + " push button", mark)
    mark = log.mark()
    key("space")
    arrive(log, mark, heading(t, "You_are_not_connected_to_the_Internet_or_there_is_a_network_error"),
           t["TRY_AGAIN"] + " push button", arrivals, "page 6",
           [t["Click_TRY_AGAIN_to_retry_the_tool_check_or_download"],
            t["Click_CONTINUE_to_check_your_Coordinator_using"]])
    session.stop(updater)


main()
