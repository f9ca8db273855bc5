"""./run.sh as a user runs it, over an already built tree (QUOR_BUILD), each
case in a fresh machine root: the settings file it writes or keeps, how
quickly each mode stops, and the demonstration's answers."""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import unittest

SOURCE = os.environ.get("QUOR_SOURCE", os.path.join(os.path.dirname(__file__), ".."))
RUN = os.path.join(SOURCE, "run.sh")


def sanitized_with_threads(build):
    """Whether the build tree's programs run under ThreadSanitizer, which
    makes their own work several times slower (not their timers)."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            return any(line.startswith("QUOR_SANITIZE:") and "thread" in line for line in cache)
    except OSError:
        return False


# As the README says: a mode stops within a second, and the executive gives
# its started instruments (the demonstration's transport instrument) 2.5 s
# more before it releases them. The second is the programs' own work.
WORK_SLOWDOWN = 4.0 if sanitized_with_threads(os.environ.get("QUOR_BUILD", "")) else 1.0
STOP_BOUND = 1.0 * WORK_SLOWDOWN + 2.5


def processes_of_root(root):
    """The processes whose machine root is `root`: whatever a case started,
    services and surrogates that left its session included."""
    wanted = ("QUOR_ROOT=" + root).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as environ:
                if wanted in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass  # ended meanwhile, or not ours to read
    return found


def end_processes_of_root(root, bound=5.0):
    """Ends every process of the case's machine root: asked first, killed once
    the bound passes, so that no case leaves a program running. Each end is
    waited for on the process's own descriptor (a pidfd)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        ends = []
        for pid in processes_of_root(root):
            try:
                ends.append(os.pidfd_open(pid))
                os.kill(pid, sig)
            except OSError:
                pass  # ended meanwhile
        waiting = select.poll()
        for end in ends:
            waiting.register(end, select.POLLIN)
        deadline = time.monotonic() + bound
        ended = set()
        while len(ended) < len(ends) and time.monotonic() < deadline:
            for end, _ in waiting.poll(max(1, int((deadline - time.monotonic()) * 1000))):
                ended.add(end)
                waiting.unregister(end)
        for end in ends:
            os.close(end)
        if len(ended) == len(ends):
            return


class RunScript(unittest.TestCase):
    LAUNCHER = ()  # what the script runs under in start()

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quor-run-")
        self.env = dict(os.environ, QUOR_ROOT=self.root)
        self.settings = os.path.join(self.root, "C", "Quor", "Remote", "RemoteSettings.xml")

    def tearDown(self):
        end_processes_of_root(self.root)
        shutil.rmtree(self.root, ignore_errors=True)

    def run_input(self, text, *options):
        done = subprocess.run([RUN, *options], input=text.encode(), capture_output=True, env=self.env, timeout=90)
        self.assertEqual(done.returncode, 0, done.stderr.decode() + done.stdout.decode())
        return done.stdout.decode(), done.stderr.decode()

    def start(self, *options, stdin=subprocess.DEVNULL):
        process = subprocess.Popen([*self.LAUNCHER, RUN, *options], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=self.env, start_new_session=True)
        self.addCleanup(self.end, process)
        return process

    @staticmethod
    def end(process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        process.stdout.close()
        process.stderr.close()

    def wait_for_text(self, stream, text, bound=60.0):
        seen = b""
        deadline = time.monotonic() + bound
        while text.encode() not in seen:
            left = deadline - time.monotonic()
            self.assertGreater(left, 0, "no %r in %r" % (text, seen.decode(errors="replace")))
            ready, _, _ = select.select([stream], [], [], left)
            if ready:
                chunk = os.read(stream.fileno(), 4096)
                self.assertTrue(chunk, "ended without %r: %r" % (text, seen.decode(errors="replace")))
                seen += chunk
        return seen.decode(errors="replace")

    def read_to_end(self, stream, bound=10.0):
        """The rest of a stream of a script that has ended. Its end comes once
        every process holding it has ended too: one left behind fails the case
        here rather than hanging it."""
        seen = b""
        deadline = time.monotonic() + bound
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.fail("the stream is still open %.0f s after the script ended (a process left holds it): %r"
                          % (bound, seen.decode(errors="replace")))
            ready, _, _ = select.select([stream], [], [], left)
            if ready:
                chunk = os.read(stream.fileno(), 4096)
                if not chunk:
                    return seen.decode(errors="replace")
                seen += chunk

    def assert_stops_within_bound(self, process, since):
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("still running 30 s after the stop")
        took = time.monotonic() - since
        self.assertEqual(process.returncode, 0)
        self.assertLess(took, STOP_BOUND, "stopped %.2f s after" % took)
        self.assertIn("stopping", self.read_to_end(process.stderr))


class SettingsFile(RunScript):
    def test_written_when_missing_and_kept_after(self):
        _, said = self.run_input("*IDN?\n")
        self.assertIn("Settings: %s (the demonstration settings, written anew)" % self.settings, said)
        with open(self.settings) as f:
            edited = f.read().replace("<ErrQSize>20</ErrQSize>", "<ErrQSize>7</ErrQSize>")
        with open(self.settings, "w") as f:
            f.write(edited)
        answer, said = self.run_input("*IDN?\n")
        self.assertTrue(answer.startswith("Quor Engineering,"), answer)
        self.assertIn("Settings: %s (kept;" % self.settings, said)
        with open(self.settings) as f:
            self.assertEqual(f.read(), edited)

    def test_reset_writes_it_anew(self):
        self.run_input("")
        with open(self.settings, "a") as f:
            f.write("<!-- the user's -->\n")
        _, said = self.run_input("", "--reset")
        self.assertIn("written anew", said)
        with open(self.settings) as f:
            self.assertNotIn("the user's", f.read())

    def test_config_utility_keeps_what_the_utility_saved(self):
        self.run_input("")
        with open(self.settings) as f:
            saved = f.read().replace("<Type>3</Type>", "<Type>2</Type>")  # RS-232, as Apply writes it
        with open(self.settings, "w") as f:
            f.write(saved)
        env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        done = subprocess.run([RUN, "--config-utility"], stdin=subprocess.DEVNULL, capture_output=True,
                              env=dict(env, QT_QPA_PLATFORM="offscreen"), timeout=110)
        said = done.stderr.decode()
        self.assertIn("Settings: %s (kept as the configuration utility left it)" % self.settings, said)
        self.assertNotIn("communication type set", said)
        with open(self.settings) as f:
            self.assertEqual(f.read(), saved)

    def test_serial_changes_only_the_type(self):
        self.run_input("")
        with open(self.settings) as f:
            before = f.read().replace("<ErrQSize>20</ErrQSize>", "<ErrQSize>7</ErrQSize>")
        with open(self.settings, "w") as f:
            f.write(before)
        controller, line = os.openpty()
        self.addCleanup(os.close, controller)
        self.addCleanup(os.close, line)
        # A link such as socat makes: COM1 names the link, not the line it resolves to now.
        link = os.path.join(self.root, "line")
        os.symlink(os.ttyname(line), link)
        process = self.start("--serial", link)
        said = self.wait_for_text(process.stderr, "Ctrl-C")
        self.assertIn("communication type set to 2", said)
        self.assertEqual(os.readlink(os.path.join(self.root, "dev", "COM1")), link)
        os.killpg(process.pid, signal.SIGINT)
        process.wait(timeout=30)
        with open(self.settings) as f:
            self.assertEqual(f.read(), before.replace("<Type>3</Type>", "<Type>2</Type>"))


    def test_a_settings_file_or_event_log_that_is_not_a_file_is_refused_by_name(self):
        log = os.path.join(self.root, "logs", "EventLog.log")
        cases = [(self.settings, os.makedirs, "The settings file %s is a folder, not a file: remove it"),
                 (self.settings, os.mkfifo, "The settings file %s is not a regular file"),
                 (self.settings, lambda path: os.symlink("/dev/zero", path), "The settings file %s is not a regular"),
                 (log, os.makedirs, "The event log %s is a folder, not a file: remove it"),
                 (log, os.mkfifo, "The event log %s is not a regular file")]
        for path, make, words in cases:
            with self.subTest(path=path, make=make):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                make(path)
                try:
                    # A FIFO or /dev/zero read would never end: the bound tells it.
                    done = subprocess.run([RUN], input=b"*IDN?\n", capture_output=True, env=self.env, timeout=30)
                finally:
                    if os.path.isdir(path) and not os.path.islink(path):
                        os.rmdir(path)
                    else:
                        os.remove(path)
                said = done.stderr.decode()
                self.assertEqual(done.returncode, 1, said)
                self.assertTrue(said.strip().splitlines()[-1].startswith(words % path), said)
                self.assertNotIn("kept", said)
                self.assertEqual(done.stdout, b"")


class Stopping(RunScript):
    def test_end_of_input(self):
        process = self.start(stdin=subprocess.PIPE)
        process.stdin.write(b"*IDN?\n")
        process.stdin.flush()
        self.wait_for_text(process.stdout, "\n")
        since = time.monotonic()
        process.stdin.close()
        self.assert_stops_within_bound(process, since)

    def test_input_on_a_terminal_on_ctrl_c(self):
        # Standard input is a terminal whose session the script leads: Ctrl-C
        # there is the terminal's interrupt to the script's process group.
        controller, line = os.openpty()
        self.addCleanup(os.close, controller)
        process = subprocess.Popen([RUN], stdin=line, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env,
                                   start_new_session=True,
                                   preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(line)
        self.addCleanup(self.end, process)
        os.write(controller, b"*IDN?\n")
        self.wait_for_text(process.stdout, "\n")
        since = time.monotonic()
        os.write(controller, b"\x03")
        self.assert_stops_within_bound(process, since)

    def test_serve_on_interrupt(self):
        process = self.start("--serve")
        self.wait_for_text(process.stderr, "Ctrl-C")
        since = time.monotonic()
        os.killpg(process.pid, signal.SIGINT)
        self.assert_stops_within_bound(process, since)

    def test_serial_on_interrupt(self):
        controller, line = os.openpty()
        self.addCleanup(os.close, controller)
        self.addCleanup(os.close, line)
        process = self.start("--serial", os.ttyname(line))
        self.wait_for_text(process.stderr, "Ctrl-C")
        since = time.monotonic()
        os.killpg(process.pid, signal.SIGINT)
        self.assert_stops_within_bound(process, since)

    def test_relay_on_interrupt_says_so_and_leaves_nothing_in_the_run_folder(self):
        process = self.start("--relay")
        self.wait_for_text(process.stderr, "Responder connected")
        os.killpg(process.pid, signal.SIGINT)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("still running 30 s after the stop")
        self.assertIn("stopping", self.read_to_end(process.stderr))
        run = os.path.join(self.root, "run")
        self.assertEqual([name for name in os.listdir(run) if name.startswith(("relay.", "pipe.", "held"))], [])


def command_lines(pids):
    """What each process runs, for a message."""
    lines = []
    for pid in pids:
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                lines.append("%d %s" % (pid, cmdline.read().replace(b"\0", b" ").decode(errors="replace")))
        except OSError:
            pass  # ended meanwhile
    return lines


class StopAtAnyMoment(RunScript):
    """Ctrl-C at many moments of a mode's start, from its first instant to
    the line that says the mode runs: every time the script ends, its
    standard error reaches its end, and no process of the machine root is
    left, whichever step of the start the stop meets (a program being
    started in the background, the pipe it is given, the line it says)."""

    STEP = 0.02
    MOMENTS = 50
    # Each fork of the script returns 40 ms late (strace's fault injection;
    # the script alone is traced, not the programs it starts), so that stops
    # a step apart meet every moment between a fork and the script's next
    # step, where a stop is hardest to meet. strace itself blocks the stop.
    LAUNCHER = ("strace", "-I4", "-qq", "-o", "/dev/null", "-e", "trace=fork,vfork,clone,clone3",
                "-e", "inject=fork,vfork,clone,clone3:delay_exit=40000")

    def start_length(self, options, stream, text):
        """How long the mode takes to say `text`, measured here (a first run
        also registers the servers, which the others then skip)."""
        self.run_input("")
        process = self.start(*options)
        since = time.monotonic()
        self.wait_for_text(getattr(process, stream), text)
        took = time.monotonic() - since
        try:
            os.killpg(process.pid, signal.SIGINT)
        except ProcessLookupError:
            pass  # ended on its own
        process.wait(timeout=30)
        self.end(process)
        end_processes_of_root(self.root)
        return took

    def stop_at(self, options, moment):
        process = self.start(*options)
        time.sleep(moment)  # the moment of the stop is what the case varies
        try:
            os.killpg(process.pid, signal.SIGINT)
        except ProcessLookupError:
            pass  # already ended, its group with it
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("still running 30 s after a stop at %.0f ms" % (moment * 1000))
        said = self.read_to_end(process.stderr)
        self.end(process)
        deadline = time.monotonic() + 10
        while processes_of_root(self.root) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(command_lines(processes_of_root(self.root)), [],
                         "left after a stop at %.0f ms: %s" % (moment * 1000, said))

    def sweep(self, options, stream, text, step=STEP):
        # Every step across the start as this machine runs it now, at most
        # MOMENTS moments (the step grows on a slow machine).
        span = self.start_length(options, stream, text) + 0.1
        step = max(step, span / self.MOMENTS)
        moment = 0.0
        while moment < span:
            self.stop_at(options, moment)
            moment += step

    def test_a_held_instrument_over_the_module_peer(self):
        self.sweep(("--transport", "ip"), "stdout", "Released the instrument")

    def test_a_held_test_run(self):
        self.sweep(("--test-case", "--demo"), "stdout", "== quor-eventlog")

    def test_the_served_platform(self):
        # Coarser: once the executive runs, each stop takes the instrument's
        # 2.5 s pause.
        self.sweep(("--serve",), "stderr", "Ctrl-C", step=0.04)


class EveryModeStops(RunScript):
    """Ctrl-C (SIGINT to the script's process group) in each mode of the
    README's table that the cases above do not stop: the mode says
    "stopping" and ends within the bound. Each case waits for a line that
    the mode's program prints while it runs (on standard output, or on
    standard error), and some first give it a line of input; a quick mode
    may end on its own before the interrupt comes, and then it ends cleanly."""

    MODULE_PEER = [(("--module-link",), "stderr", "Machine root:", "", True),
                   (("--module",), "stdout", "ModuleInventory:", "", False),
                   (("--module", "console"), "stdout", "listening on port", "", False),
                   (("--transport", "ip"), "stderr", "held until the instrument is ready", "", False),
                   (("--automation", "--module-peer"), "stdout", "object",
                    "pirrow = progid:QUOR.Pirrow.ComPirrow\n", False)]
    INSTRUMENT = [(("--transport", mode), "stdout", "The module peer listens on", "", mode in ("pdh", "vcat"))
                  for mode in ("sdt", "pdh", "vcat", "gfp", "pattern")]
    OTHERS = [(("--serve", "--remote-access"), "stderr", "Ctrl-C", "", False),
              (("--hardware",), "stderr", "Installed the service Ostran", "", True),
              (("--test-case",), "stderr", "Machine root:", "", False),
              (("--loss-test",), "stderr", "Machine root:", "", True),
              (("--pmd",), "stderr", "Machine root:", "", False),
              (("--config-utility",), "stderr", "Serving over COM", "", False),
              (("--automation",), "stdout", "object", "pirrow = progid:QUOR.Pirrow.ComPirrow\n", False)]

    def setUp(self):
        super().setUp()
        # The settings' ports: any free one, so that cases run side by side.
        reg = os.path.join(os.environ["QUOR_BUILD"], "bin", "quor-reg")
        subprocess.run([reg, "add", "HKLM\\SOFTWARE\\QUOR\\Pirrow\\1.0", "ConsolePort", "0"], env=self.env,
                       check=True, capture_output=True, timeout=60)
        surrogate = os.path.join(os.environ["QUOR_BUILD"], "bin", "quor-surrogate")
        subprocess.run([surrogate, "--configure", "off", "--port", "0"], env=self.env, check=True,
                       capture_output=True, timeout=60)
        self.env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env["QT_QPA_PLATFORM"] = "offscreen"

    def interrupt(self, process, stream, text):
        said = self.wait_for_text(stream, text, bound=90)
        since = time.monotonic()
        os.killpg(process.pid, signal.SIGINT)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("still running 30 s after the stop")
        took = time.monotonic() - since
        return said + self.read_to_end(process.stderr), took

    def stop_each(self, cases):
        for options, stream, text, line, quick in cases:
            with self.subTest(mode=" ".join(options)):
                process = self.start(*options, stdin=subprocess.PIPE)
                process.stdin.write(line.encode())
                process.stdin.flush()
                said, took = self.interrupt(process, getattr(process, stream), text)
                process.stdin.close()
                if not (quick and process.returncode == 0):
                    self.assertIn("stopping", said)
                    self.assertLess(took, STOP_BOUND, "stopped %.2f s after" % took)
                end_processes_of_root(self.root)

    def test_modes_over_the_module_peer_on_the_loopback(self):
        self.stop_each(self.MODULE_PEER)

    def test_the_transport_instruments_modes(self):
        self.stop_each(self.INSTRUMENT)

    def test_the_other_modes(self):
        self.stop_each(self.OTHERS)

    def test_client_on_interrupt(self):
        served = self.start("--serve")
        self.wait_for_text(served.stderr, "Ctrl-C")
        client = self.start("--client", stdin=subprocess.PIPE)
        client.stdin.write(b"*IDN?\n")
        client.stdin.flush()
        said, took = self.interrupt(client, client.stdout, "\n")
        self.assertIn("stopping", said)
        self.assertLess(took, STOP_BOUND)


class PmdAnalyser(RunScript):
    """--pmd runs the PMD analyser at its chassis location over the stand-ins."""

    # The simulated scans' times, shortened (the run's own are 3 s and 1 s).
    SHORT = {"QUOR_PMD_ACQUISITION_MS": "400", "QUOR_PMD_ANALYSIS_MS": "100", "QUOR_PMD_STOP_MS": "100"}

    # One run shows both: the analyser at its location, then its three scans.
    def test_pmd_runs_the_analyser_at_its_location(self):
        self.env = dict(self.env, **self.SHORT)
        out, _ = self.run_input("", "--pmd")
        for line in ["state 1", "state text \"Ready\"", "event InitCompleted 0x00000000", "location 0.0.2.0",
                     "serial \"PMD-0001\"", "event SettingCompleted 0x00000000", "settings loaded"]:
            self.assertIn(line + "\n", out)
        self.check_three_scans(out)
        # Where the chassis holds no module, and a scan process that needs the
        # engineering mode, the analyser says so and fails.
        pmd = os.path.join(os.environ["QUOR_BUILD"], "bin", "quor-pmd")
        for arguments, said in ((["0", "0", "9", "0"], "no module at 0.0.9.0 in the chassis "),
                                (["0", "0", "2", "0", "scan", "X", "--process", "3"],
                                 "scan process 3 needs the engineering mode: add --engineering (0xC5000011)\n")):
            done = subprocess.run([pmd, *arguments], stdin=subprocess.DEVNULL, capture_output=True, env=self.env,
                                  timeout=60)
            self.assertEqual(done.returncode, 1, done.stdout.decode())
            self.assertIn(said, done.stdout.decode())
        self.check_scan_limits(pmd)

    # A time the simulated module cannot hold (32 bits) is refused and named;
    # a scan ends on SIGINT as on SIGTERM, even where SIGINT came ignored, as
    # it does for a script's background job.
    def check_scan_limits(self, pmd):
        done = subprocess.run([pmd, "0", "0", "2", "0", "scan", "X", "--acquisition-time", "4294967396"],
                              stdin=subprocess.DEVNULL, capture_output=True, env=self.env, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--acquisition-time 4294967396 is out of range (0 to 2147483647)", done.stderr.decode())
        for stop in (signal.SIGINT, signal.SIGTERM):
            scan = subprocess.Popen([pmd, "0", "0", "2", "0", "scan", "Y", "--acquisition-time", "60000"],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    env=self.env, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
            self.addCleanup(self.end, scan)
            self.wait_for_text(scan.stdout, "acquisition")
            since = time.monotonic()
            scan.send_signal(stop)
            try:
                scan.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.fail("the scan ran on 30 s after signal %d" % stop)
            self.assertEqual(scan.returncode, 128 + stop)
            self.assertLess(time.monotonic() - since, STOP_BOUND)
            self.assertIn("stopping", scan.stderr.read().decode())

    def check_three_scans(self, out):
        whole, cancelled, pulled = out.split("== scan ")[1:]
        for line in ["state 3", "event AcquisitionCompleted 0x00000000", "event AnalysisCompleted 0x00000000",
                     "record: PMD delay 0.35, validity 0x00000000, Gaussian factor 0.96"]:
            self.assertIn(line, whole)
        self.assertRegex(whole, r"plot written to .*/pmd/DUT-7.svg")
        self.assertIn("event AbortCompleted", cancelled)
        self.assertIn("no record of DUT-8", cancelled)
        self.assertIn("state 5", pulled)
        self.assertIn("the scan ended Defective", pulled)
        self.assertIn("event AcquisitionCompleted 0x80004005", pulled)


class FirstRun(unittest.TestCase):
    """On a clean release tree, what ./run.sh builds for each of its modes:
    every command ninja would run for the mode's targets, none of which
    compiles or links a test or a benchmark."""

    MODES = ["input", "serial", "serve", "serve-remote", "client", "hardware", "hardware-stop", "relay", "loss-test",
             "transport-ip", "transport-location", "transport-sections", "transport-sdt", "transport-paths", "pmd", "module",
             "test-case", "automation-peer"]
    TEST_OR_BENCH = re.compile(r"/tests/|/bench/|_tests\b")

    def test_builds_no_test_or_bench_target(self):
        tree = tempfile.mkdtemp(prefix="quor-release-")
        self.addCleanup(shutil.rmtree, tree, True)
        subprocess.run(["cmake", "-S", SOURCE, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DQUOR_BENCH=ON"], check=True, capture_output=True, timeout=300)
        everything = self.commands(tree, ["all"])
        self.assertTrue(any(self.TEST_OR_BENCH.search(c) for c in everything), "the tree builds tests too")
        for mode in self.MODES:
            targets = subprocess.run(["sh", "-c", ". scripts/run-targets; run_targets " + mode], cwd=SOURCE,
                                     check=True, capture_output=True, text=True).stdout.split()
            commands = self.commands(tree, targets)
            self.assertTrue(commands, mode)
            self.assertLess(len(commands), len(everything), mode)
            built = [c for c in commands if self.TEST_OR_BENCH.search(c)]
            self.assertEqual(built, [], mode)

    @staticmethod
    def commands(tree, targets):
        listed = subprocess.run(["ninja", "-C", tree, "-t", "commands", *targets], check=True,
                                capture_output=True, text=True, timeout=120).stdout
        return [line for line in listed.splitlines() if line.strip()]


class Programs(unittest.TestCase):
    """Every program of the build's bin/ answers --help and refuses a wrong
    option; what is there but not a program has no execute bit, and the
    tests' own helpers live with the tests."""

    BIN = os.path.join(os.environ.get("QUOR_BUILD", ""), "bin")
    HELPERS = ["platform_win_test_peer", "platform_win_service_program", "quor_object_model_server",
               "quor_probe_server", "quor_sample_client"]

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quor-help-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.env = dict(os.environ, QUOR_ROOT=self.root)

    def programs(self):
        names = sorted(os.listdir(self.BIN))
        return [n for n in names if os.path.isfile(os.path.join(self.BIN, n)) and
                os.access(os.path.join(self.BIN, n), os.X_OK)]

    # A program answers --help at once (well under a second); the bound only
    # tells a hang from a start that a loaded machine slows (sanitized here).
    HELP_BOUND = 5

    def call(self, name, argument):
        return subprocess.run([os.path.join(self.BIN, name), argument], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, env=self.env, timeout=self.HELP_BOUND)

    def test_every_program_answers_help(self):
        programs = self.programs()
        self.assertIn("quor-platform", programs)
        for name in programs:
            with self.subTest(program=name):
                helped = self.call(name, "--help")
                self.assertEqual(helped.returncode, 0, helped.stderr)
                self.assertTrue(helped.stdout.startswith("usage: "), helped.stdout)
                self.assertIn("Example", helped.stdout)
                wrong = self.call(name, "--no-such-option")
                self.assertEqual(wrong.returncode, 2, wrong.stderr)
                self.assertEqual(wrong.stdout, "")
                # The usage, after a line that says what was wrong where the program says it.
                self.assertRegex(wrong.stderr, r"^(%s: .*\n)?usage: " % name)

    def run_program(self, name, *arguments, text=""):
        return subprocess.run([os.path.join(self.BIN, name), *arguments], input=text, capture_output=True,
                              text=True, env=self.env, timeout=30)

    # Each: the program and its arguments, its exit status, and what its
    # output names (the wrong argument, or the missing peer and its remedy).
    REFUSALS = [
        (["quor-power-event", "PBT_BOGUS"], 2, "quor-power-event: PBT_BOGUS is no power event"),
        (["quor-surrogate", "--port", "70000"], 2, "quor-surrogate: --port comes after --configure on|off"),
        (["quor-surrogate", "--configure", "on", "--port", "70000"], 2, "70000 is no port: PORT is a number"),
        (["quor-chassis", "pull", "0.0.1.0"], 1, "start it with ./run.sh --hardware"),
        (["quor-chassis", "pul", "0.0.1.0"], 2, "plug, pull or press is wanted, not pul"),
        (["quor-relay", "send", "*IDN?"], 1, "Uvarin is not registered in this machine root"),
        (["quor-pirrow", "ip", "127.0.0.300"], 2, "'127.0.0.300' is no module address"),
        (["quor-loss-test", "0", "0", "9", "0"], 1, "no module at 0.0.9.0 in the chassis"),
        (["quor-loss-test", "0", "0", "1", "0"], 1, "(TRS-0001, identity 0x2101) is no optical loss test set"),
        (["quor-scpi", "--remote", "127.0.0.1"], 1, "no --secret was given: --secret FILE names a copy"),
    ]

    def test_a_refusal_names_what_failed_and_what_to_do(self):
        for call, status, said in self.REFUSALS:
            with self.subTest(call=" ".join(call)):
                done = self.run_program(*call, text="*IDN?\n")
                self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                self.assertIn(said, done.stdout + done.stderr)
                if call[0] in ("quor-pirrow", "quor-loss-test"):
                    self.assertEqual(done.stdout, "", "refused before anything starts")

    def test_the_remote_access_settings_read_back_with_quor_reg(self):
        configured = self.run_program("quor-surrogate", "--configure", "on", "--port", "4136")
        self.assertEqual(configured.returncode, 0, configured.stderr)
        read = self.run_program("quor-reg", "query", "HKLM\\SOFTWARE\\QUOR\\COM\\RemoteAccess", "Port")
        self.assertEqual((read.returncode, read.stdout), (0, "4136\n"), read.stderr)

    def test_the_help_of_quor_pirrow_names_every_mode_once(self):
        helped = self.call("quor-pirrow", "--help").stdout
        usage, _, body = helped.partition("\n\n")
        for mode in re.findall(r"^  ([a-z]+) ", body, re.M):
            self.assertIn(" %s " % mode, usage.replace("\n", " ") + " ", mode)
        self.assertEqual(helped.count("the coupled copy, the E3 triggers"), 1, helped)

    def test_a_second_configuration_utility_says_why_it_ends(self):
        run = os.path.join(self.root, "run")
        os.makedirs(run, exist_ok=True)
        with open(os.path.join(run, "Bayorin.lock"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as the first instance holds it
            done = subprocess.run([os.path.join(self.BIN, "Bayorin")], capture_output=True, text=True,
                                  env=dict(self.env, QT_QPA_PLATFORM="offscreen"), timeout=30)
        self.assertEqual(done.returncode, 0)
        self.assertIn("the configuration utility runs already in this machine root", done.stderr)

    def test_run_script_help_lists_a_line_per_mode(self):
        helped = subprocess.run([RUN, "--help"], capture_output=True, text=True, env=self.env, timeout=30)
        self.assertEqual(helped.returncode, 0, helped.stderr)
        for mode in ("--serial", "--serve", "--client", "--hardware", "--module-link", "--module", "--loss-test",
                     "--relay", "--transport", "--test-case", "--config-utility", "--pmd", "--automation"):
            self.assertRegex(helped.stdout, r"\n  %s\b" % mode)
        wrong = subprocess.run([RUN, "--no-such-mode"], capture_output=True, text=True, env=self.env, timeout=30)
        self.assertEqual(wrong.returncode, 2)
        self.assertEqual(wrong.stderr.strip(), "%s: --no-such-mode is not a mode; usage: %s [--reset] [MODE]; "
                                               "%s --help lists the modes" % (RUN, RUN, RUN))

    def test_only_programs_live_in_bin(self):
        programs = self.programs()
        for helper in self.HELPERS:
            self.assertNotIn(helper, programs)
        for name in os.listdir(self.BIN):
            if name.endswith(".so"):
                self.assertFalse(os.access(os.path.join(self.BIN, name), os.X_OK), name)


class Messages(RunScript):
    """A failure a user meets says its cause and what to do, and keeps its
    code after the words."""

    def program(self, name, *arguments, text="", status=1, env=None):
        done = subprocess.run([os.path.join(os.environ["QUOR_BUILD"], "bin", name), *arguments], input=text.encode(),
                              capture_output=True, env=env or self.env, timeout=60)
        self.assertEqual(done.returncode, status, done.stderr.decode())
        return done.stdout.decode() + done.stderr.decode()

    def secret_readable_by_others(self):
        self.program("quor-surrogate", "--configure", "on", "--port", "0", status=0)
        os.chmod(os.path.join(self.root, "C", "Quor", "Remote", "RemoteAccess.key"), 0o644)
        return self.program("quor-surrogate", status=2)

    def client_in_a_root_never_set_up(self):
        fresh = tempfile.mkdtemp(prefix="quor-fresh-")
        self.addCleanup(shutil.rmtree, fresh, True)
        return self.program("quor-scpi", text="*IDN?\n", env=dict(self.env, QUOR_ROOT=fresh))

    def remote_client_with_a_secret_others_may_read(self):
        secret = os.path.join(self.root, "shared.key")
        with open(secret, "w") as out:
            out.write("0123456789abcdef0123456789abcdef\n")
        os.chmod(secret, 0o644)
        return self.program("quor-scpi", "--remote", "127.0.0.1:1", "--secret", secret, text="*IDN?\n")

    def module_held_by_another_client(self):
        self.addCleanup(subprocess.run, [RUN, "--hardware", "stop"], capture_output=True, env=self.env, timeout=90)
        said, _ = self.run_input("", "--hardware")
        return said

    def assert_each_says(self, cases, never):
        """Each case (its fault, what brings it about, the words said) says
        its words, and none says `never`."""
        for fault, cause, words in cases:
            with self.subTest(fault=fault):
                said = cause()
                for word in words:
                    self.assertIn(word, said)
                self.assertNotIn(never, said)

    def held_port(self):
        """A TCP port on the loopback that this test holds (listening)."""
        held = socket.socket()
        self.addCleanup(held.close)
        held.bind(("127.0.0.1", 0))
        held.listen()
        return held.getsockname()[1]

    def run_to_end(self, *options, cwd=None, env=None):
        done = subprocess.run([RUN, *options], stdin=subprocess.DEVNULL, capture_output=True, cwd=cwd,
                              env=env or self.env, timeout=110)
        return done.returncode, done.stderr.decode() + done.stdout.decode()

    def remote_access_on_a_held_port(self):
        port = self.held_port()
        self.program("quor-surrogate", "--configure", "off", "--port", str(port), status=0)
        status, said = self.run_to_end("--serve", "--remote-access")
        self.assertNotEqual(status, 0, said)
        self.assertNotIn("Serving over COM", said)
        return said.replace(str(port), "PORT_HELD")

    def console_on_a_held_port(self):
        port = self.held_port()
        self.addCleanup(subprocess.run, [RUN, "--hardware", "stop"], capture_output=True, env=self.env, timeout=90)
        self.program("quor-reg", "add", "HKLM\\SOFTWARE\\QUOR\\Pirrow\\1.0", "ConsolePort", str(port), status=0)
        status, said = self.run_to_end("--module", "console")
        self.assertNotEqual(status, 0, said)
        return said.replace(str(port), "PORT_HELD")

    def serial_line_another_root_serves(self):
        controller, line = os.openpty()
        self.addCleanup(os.close, controller)
        self.addCleanup(os.close, line)
        other = tempfile.mkdtemp(prefix="quor-other-")
        self.addCleanup(shutil.rmtree, other, True)
        self.addCleanup(end_processes_of_root, other)
        first = subprocess.Popen([RUN, "--serial", os.ttyname(line)], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 env=dict(self.env, QUOR_ROOT=other), start_new_session=True)
        self.addCleanup(self.end_quietly, first)
        self.wait_for_text(first.stderr, "Ctrl-C")
        status, said = self.run_to_end("--serial", os.ttyname(line))
        self.assertNotEqual(status, 0, said)
        self.assertNotIn("Serving", said)
        return said

    @staticmethod
    def end_quietly(process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGINT)
            process.wait(timeout=30)
        process.stderr.close()

    # Each port is one the test holds; the message names it (written
    # PORT_HELD here) and the setting that moves it, and the mode stops.
    def test_a_port_in_use_is_named_with_the_setting_that_moves_it(self):
        cases = [
            ("the remote-access port", self.remote_access_on_a_held_port,
             ["remote access could not start: port PORT_HELD on 127.0.0.1 is in use by another program",
              "quor-surrogate --configure on --port PORT", "Port of HKLM\\SOFTWARE\\QUOR\\COM\\RemoteAccess",
              "(0x80072740)"]),
            ("the console port", self.console_on_a_held_port,
             ["The debug console of the module link on 127.0.0.1 port PORT_HELD (nc -C 127.0.0.1 PORT_HELD)",
              "the console could not listen on 127.0.0.1 port PORT_HELD: the port is in use by another program",
              "set another in ConsolePort under HKLM\\SOFTWARE\\QUOR\\Pirrow\\1.0"]),
            ("a serial line another root serves", self.serial_line_another_root_serves,
             ["the serial line COM1 (", "is served by another program, process ", " (quor-platform); stop it"]),
        ]
        self.assert_each_says(cases, "Access is denied")

    def test_a_wrong_argument_is_named_with_its_modes_form(self):
        cases = [(["--serve", "--remote"], "--serve: unknown argument --remote", "--serve [--remote-access]"),
                 (["--transport", "sdh"], "--transport: unknown argument sdh",
                  "--transport ip|location|tree|sections|sdt|pdh|optical|vcat|pattern|gfp|physical|paths"),
                 (["--transport"], "--transport: an argument is missing", "--transport ip|location|"),
                 (["--serial"], "--serial: DEVICE is missing", "--serial DEVICE"),
                 (["--hardware", "--portable", "stop"], "--hardware: unknown argument stop",
                  "--hardware [--portable | stop]"),
                 (["--pmd", "0.0.2.0"], "--pmd: unknown argument 0.0.2.0", "--pmd"),
                 (["--automation", "--module-peer", "--keepgoing"], "--automation: unknown argument --keepgoing",
                  "--automation [--module-peer] [--keep-going] [SCRIPT]"),
                 (["--automation", "one.txt", "two.txt"], "--automation: a second SCRIPT two.txt",
                  "--automation [--module-peer] [--keep-going] [SCRIPT]")]
        for arguments, named, form in cases:
            with self.subTest(arguments=arguments):
                status, said = self.run_to_end(*arguments)
                self.assertEqual(status, 2, said)
                self.assertEqual(said.count("\n"), 1, said)
                self.assertTrue(said.startswith("%s %s; usage: %s [--reset] %s" % (RUN, named, RUN, form)), said)

    def test_a_serial_line_that_is_not_a_terminal_is_refused_by_name(self):
        plain = os.path.join(self.root, "line.txt")
        with open(plain, "w") as out:
            out.write("*IDN?\n")
        fifo = os.path.join(self.root, "line.fifo")
        os.mkfifo(fifo)
        for line in ("/dev/null", plain, fifo):
            with self.subTest(line=line):
                status, said = self.run_to_end("--serial", line)
                self.assertEqual(status, 1, said)
                self.assertEqual(said, "The serial line %s is not a terminal: name a serial device or a "
                                       "pseudo-terminal\n" % line)
        status, said = self.run_to_end("--serial", os.path.join(self.root, "none"))
        self.assertEqual((status, said), (1, "No such device: %s\n" % os.path.join(self.root, "none")))

    def test_every_relative_path_is_the_callers(self):
        # From a folder of the caller's: the build tree, the script and the
        # client's secret file, each named relative to it.
        elsewhere = tempfile.mkdtemp(prefix="quor-caller-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        with open(os.path.join(elsewhere, "simple.txt"), "w") as out:
            out.write("pirrow = progid:QUOR.Pirrow.ComPirrow\n")
        with open(os.path.join(elsewhere, "shared.key"), "w") as out:
            out.write("0123456789abcdef0123456789abcdef\n")
        os.chmod(os.path.join(elsewhere, "shared.key"), 0o644)
        env = dict(self.env, QUOR_BUILD=os.path.relpath(os.environ["QUOR_BUILD"], elsewhere))
        status, said = self.run_to_end("--automation", "simple.txt", cwd=elsewhere, env=env)
        self.assertEqual(status, 0, said)
        self.assertTrue(said.endswith("\nobject\n"), said)
        for options in (["--module-peer", "simple.txt"], ["simple.txt", "--module-peer"]):
            status, said = self.run_to_end("--automation", *options, cwd=elsewhere, env=env)
            self.assertEqual(status, 0, said)
            self.assertIn("\nobject\n", said)
        status, said = self.run_to_end("--client", "--remote", "127.0.0.1:1", "--secret", "shared.key",
                                       cwd=elsewhere, env=env)
        self.assertEqual(status, 1, said)
        self.assertIn("group or others may read it (mode 0644)", said)

    def test_a_machine_root_is_named_absolute_or_refused_at_its_first_line(self):
        elsewhere = tempfile.mkdtemp(prefix="quor-caller-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        a_file = os.path.join(elsewhere, "plain.txt")
        with open(a_file, "w") as out:
            out.write("x")
        open_to_all = os.path.join(elsewhere, "open")
        os.mkdir(open_to_all)
        os.chmod(open_to_all, 0o777)
        env = {k: v for k, v in self.env.items() if k != "QUOR_ROOT"}

        status, said = self.run_to_end(cwd=elsewhere, env=dict(env, QUOR_ROOT="relative"))
        self.assertEqual(status, 0, said)
        self.assertIn("Machine root: %s\n" % os.path.join(elsewhere, "relative"), said)
        self.assertTrue(os.path.isdir(os.path.join(elsewhere, "relative", "run")))
        self.assertFalse(os.path.exists(os.path.join(SOURCE, "relative")))
        end_processes_of_root(os.path.join(elsewhere, "relative"))

        refused = [(a_file, "The machine root %s is not a folder: set QUOR_ROOT to a folder" % a_file),
                   (os.path.join(a_file, "below"), "cannot be made"),
                   (open_to_all, "%s has mode 0777: others may write it; refusing to use it" % open_to_all)]
        for root, line in refused:
            with self.subTest(root=root):
                status, said = self.run_to_end(env=dict(env, QUOR_ROOT=root))
                self.assertEqual(status, 1, said)
                self.assertIn(line, said.strip().splitlines()[-1], said)
                self.assertEqual(said.count(line), 1, said)
                self.assertNotIn("mkdir:", said)
                self.assertNotIn("Could not register", said)

    def test_a_firmware_file_outside_the_machine_root_is_named_where_looked_for(self):
        elsewhere = tempfile.mkdtemp(prefix="quor-image-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        image = os.path.join(elsewhere, "app.bin")
        self.program("quor-module", "image", "make", image, "2", "0x10000", "1", "64", status=0)
        said = self.program("quor-module", "--location", "0.0.1.0", "firmware", "download", image)
        self.assertIn("no image file at " + os.path.join(self.root, "C") + image, said)
        self.assertIn("or a path inside the machine root " + self.root, said)

    def test_a_refused_firmware_image_says_why_at_once(self):
        self.addCleanup(subprocess.run, [RUN, "--hardware", "stop"], capture_output=True, env=self.env, timeout=90)
        self.run_input("", "--hardware")
        folder = os.path.join(self.root, "C", "Images")
        os.makedirs(folder)
        image = os.path.join(folder, "app.bin")
        self.program("quor-module", "image", "make", image, "2", "0x100000", "1", "1024", status=0)
        os.mkfifo(image + ".sig")  # no writer: an open that waits on it never ends
        cases = [("a FIFO as its signature", "refused: its signature " + image + ".sig is not a regular file"),
                 ("no signature", "refused: not signed")]
        for case, reason in cases:
            with self.subTest(case=case):
                done = subprocess.run([os.path.join(os.environ["QUOR_BUILD"], "bin", "quor-module"), "--location",
                                       "0.0.1.0", "firmware", "download", "C:\\Images\\app.bin"],
                                      stdin=subprocess.DEVNULL, capture_output=True, env=self.env, timeout=20)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout.decode().splitlines()[-1], "OperationMissingFileFailure")
                self.assertIn("quor-module: firmware image C:\\Images\\app.bin " + reason, done.stderr.decode())
            if os.path.lexists(image + ".sig"):
                os.remove(image + ".sig")

    def test_each_fault_names_its_cause(self):
        self.run_input("")  # the demonstration installed, nothing served
        remote_key = "HKLM\\SOFTWARE\\QUOR\\COM\\RemoteAccess"
        cases = [
            ("a service not installed", lambda: self.program("quor-service-control", "query", "Ostran"),
             ["the service is not installed", "./run.sh --hardware", "(error 1060)"]),
            ("nothing served", lambda: self.program("quor-scpi", text="*IDN?\n"),
             ["no executive serves", "start ./run.sh --serve", "(0xC0040400)"]),
            ("a viewer with nothing served", lambda: self.program("quor-monitor"),
             ["no executive serves in this machine root", "start ./run.sh --serve", "(0x800401E3)"]),
            ("a value not there",
             lambda: (self.program("quor-surrogate", "--configure", "off", "--port", "4135", status=0),
                      self.program("quor-reg", "query", remote_key, "NoSuchValue"))[1],
             ["the value NoSuchValue of " + remote_key + " is not there", "(registry error 2)"]),
            ("a key not there", lambda: self.program("quor-reg", "query", remote_key + "\\NoSuchKey", "Port"),
             ["the key " + remote_key + "\\NoSuchKey is not there", "(registry error 2)"]),
            ("a root never set up", self.client_in_a_root_never_set_up,
             ["is not set up", "./run.sh --serve", "same QUOR_ROOT", "(0x80040154)"]),
            ("a secret others may read", self.secret_readable_by_others,
             ["group or others may read it (mode 0644)", "chmod 600 ", "(0x80070005)"]),
            ("a header no tree knows", lambda: self.run_input("NOSUCH99:THING?\nSYST:ERR?\n")[0],
             ["-113,", "the header NOSUCH99:THING? is unknown"]),
            ("a relay not registered", lambda: self.program("quor-relay", "send", "*IDN?", status=1),
             ["the automation relay Uvarin is not registered in this machine root", "./run.sh --relay",
              "(0x80040154)"]),
            ("a module another client holds", self.module_held_by_another_client,
             ["Reserve: The module is reserved by another client: process ", "(quor-hardware)", "(0x80004005)"]),
        ]
        self.assert_each_says(cases, "Configuration utility")

    def test_a_refused_secret_file_is_the_only_fault_said(self):
        said = self.remote_client_with_a_secret_others_may_read()
        self.assertIn("group or others may read it (mode 0644)", said)
        self.assertEqual(said.strip().count("\n"), 0, said)
        self.assertNotIn("remote host", said)


class Monitor(RunScript):
    """quor-monitor beside ./run.sh --serve: the records of a client's
    queries as they come, and the timeline of their response times."""

    def test_viewer_prints_the_records_of_three_queries(self):
        served = self.start("--serve")
        self.wait_for_text(served.stderr, "Ctrl-C")
        timeline = os.path.join(self.root, "session.svg")
        viewer = subprocess.Popen([os.path.join(os.environ["QUOR_BUILD"], "bin", "quor-monitor"), "--svg", timeline],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=self.env)
        self.addCleanup(self.end, viewer)
        self.wait_for_text(viewer.stderr, "viewing")
        answers, _ = self.run_input("*IDN?\n*ESE 4;*ESE?\n*STB?\n", "--client")
        self.assertEqual(answers.splitlines()[1:], ["4", "0"])
        seen = self.wait_for_text(viewer.stdout, "  <  0\n")
        lines = seen.splitlines()
        sent = [line.split("  ", 2)[2] for line in lines if line.split("  ")[1:2] == [">"]]
        answered = [line.split("  ", 2)[2] for line in lines if line.split("  ")[1:2] == ["<"]]
        self.assertEqual(sent, ["*IDN?", "*ESE 4;", "*ESE?", "*STB?"])
        self.assertEqual(answered[1:], ["4", "0"])
        self.assertTrue(all(re.match(r"\d\d:\d\d:\d\d\.\d{3}  ", line) for line in lines), lines)
        viewer.stdin.close()
        self.assertEqual(viewer.wait(timeout=30), 0)
        with open(timeline) as f:
            svg = f.read()
        # A bar and a labelled row a query, under a time axis from the first.
        self.assertEqual(len(re.findall(r'<rect x="[\d.]+" y="\d+" width="[\d.e+-]+" height="12"', svg)), 3)
        for query in ("*IDN?", "*ESE?", "*STB?"):
            self.assertRegex(svg, r">%s  [\d.]+ m?s</text>" % re.escape(query))
        self.assertIn('text-anchor="middle">0 ms</text>', svg)


class Demonstration(RunScript):
    def test_transport_instrument_answers_in_demonstration_mode(self):
        # Its self-test is not implemented: *TST? reports the failure.
        answer, _ = self.run_input("STAT1:QUES:PTR?\nSYST1:IDEN?\n*TST?\nSYST:ERR?\n")
        self.assertEqual(answer.splitlines(), ["-1", "Quor Engineering Inc.,,,", "1", '0,"No error"'])
        log = os.path.join(self.root, "logs", "Felmark.log")
        text = open(log).read() if os.path.exists(log) else ""
        self.assertNotIn("EXCEPTION LOG", text)

    def test_loss_test_set_answers_through_the_executive_adapter(self):
        answer, _ = self.run_input("*IDN?\nSYST3:IDEN?\nSENS3:POW?\nSYST:ERR?\n")
        self.assertEqual(answer.splitlines(), ["Quor Engineering,YVS-81P,DEMO-0001,1.0",
                                               "Quor Engineering Inc.,Wq31,OLT-0001,1.0", "-3.250000",
                                               '0,"No error"'])


class Automation(RunScript):
    """quor-automation drives the transport instrument's object model through
    IDispatch, from the script docs/tools.md shows and from Python's subprocess."""

    SCRIPT = os.path.join(SOURCE, "data", "scripts", "transport-demo.txt")

    @staticmethod
    def statements(path):
        with open(path) as script:
            return [line.strip() for line in script if line.strip() and not line.lstrip().startswith("#")]

    def test_the_demo_script_builds_mounts_starts_and_stops_a_test(self):
        with open(self.SCRIPT) as script:
            done = subprocess.run([RUN, "--automation"], stdin=script, capture_output=True, text=True,
                                  env=self.env, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        statements, lines = self.statements(self.SCRIPT), done.stdout.splitlines()
        self.assertEqual(len(lines), len(statements), done.stdout)
        answers = dict(zip(statements, lines))
        self.assertEqual(answers["instrument.StateText"], "The module is ready.")
        self.assertEqual(answers["payload.NodeInformation.DatapathList.Item(1).DataPath"],
                         "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/Au4[@c='1'][@b='1'][@a='0']/Pattern/")
        self.assertEqual(answers["wait statistic.TestState == 4"], "4")
        self.assertEqual(answers["rs.GetErrorType(0)"], "0")
        self.assertEqual(answers["epms.As"], "0")
        self.assertEqual(answers["wait statistic.TestState == 3"], "3")

    @staticmethod
    def page_blocks(heading):
        """The fenced blocks of docs/tools.md's section `heading`, in order."""
        with open(os.path.join(SOURCE, "docs", "tools.md")) as page:
            text = page.read()
        start = text.index("\n" + heading + "\n")
        end = text.find("\n## ", start + 1)
        return re.findall(r"^```\n(.*?)^```$", text[start:end if end >= 0 else None], re.S | re.M)

    def test_the_pages_script_starts_waits_for_running_and_stops_a_test(self):
        road = self.page_blocks("## Running a test from a script")[0]
        # A mistyped key after it: said on its line, and again where the name is used.
        wrong = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='RX']/Stm16/MsStatistic"
        script = road + 'msRx = pirrow.GetInterfaceInstance("%s")\nmsRx.GetAlarm(0)\n' % wrong
        done = subprocess.run([RUN, "--automation", "--keep-going"], input=script, capture_output=True, text=True,
                              env=self.env, timeout=120)
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[-6:], ["ok", "4", "-1", "ok", "3",
                                      "nothing (GetInterfaceInstance found no object for key %s)" % wrong],
                         done.stdout)
        self.assertIn("line %d: failed 0x80020005: msRx is not an object: GetInterfaceInstance found no object for key "
                      "%s\n" % (len(script.splitlines()), wrong), done.stderr)

    def test_the_page_shows_the_demo_script_whole(self):
        with open(self.SCRIPT) as script:
            self.assertIn(script.read(), self.page_blocks("## Scripting the object model"))

    def test_the_inject_script_reads_back_its_errors_and_alarm_over_the_module_peer(self):
        script = os.path.join("scripts", "transport-inject.txt")  # from where the caller stands
        done = subprocess.run([RUN, "--automation", "--module-peer", script], capture_output=True, text=True,
                              cwd=os.path.join(SOURCE, "data"), env=self.env, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        statements, lines = self.statements(os.path.join(SOURCE, "data", script)), done.stdout.splitlines()
        self.assertEqual(len(lines), len(statements), done.stdout)
        answers = dict(zip(statements, lines))
        self.assertEqual(answers["instrument.StateText"], "The module is ready.")
        self.assertEqual(answers["configuration.RootTestTreeNode.ActiveChildren"], "Count 1: {object}")
        self.assertEqual(answers["rs.GetAvailableErrorTypes(0)"], "Count 1: {0}")
        self.assertEqual(answers["ms.GetAvailableAlarmTypes"], "Count 2: {0, 1}")
        self.assertEqual(answers["wait rsStatistic.GetError(0).Count == 5"], "5")
        self.assertEqual(answers["wait msStatistic.GetAlarm(0).CurrentState == 2"], "2")
        self.assertEqual(answers["wait statistic.TestState == 3"], "3")
        self.assertRegex(done.stderr, r"quor-module-peer: the module listens on 127(\.\d+){3}:1024")

    def test_a_killed_module_peer_fails_a_put_within_the_links_bound_and_disconnects(self):
        """The module's link takes three transmissions with 5 s waits: the
        first put after the module is gone fails then, the instrument is
        disconnected, the next calls fail at once, and a stop that cannot
        reach the module ends the test on the host."""
        script = os.path.join(SOURCE, "data", "scripts", "transport-inject.txt")
        lines = self.statements(script)
        started = lines[:lines.index("wait statistic.TestState == 4") + 1]
        run = subprocess.Popen([RUN, "--automation", "--module-peer", "--keep-going"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1,
                               cwd=os.path.join(SOURCE, "data"), env=self.env)
        self.addCleanup(run.wait, 30)
        self.addCleanup(run.stdin.close)

        def ask(statement, bound=60):
            """The statement's answer or failure line, and the seconds it took."""
            begun = time.monotonic()
            run.stdin.write(statement + "\n")
            run.stdin.flush()
            while select.select([run.stdout], [], [], bound)[0]:
                line = run.stdout.readline().rstrip("\n")
                if not line:
                    break
                if not line.startswith(("Machine root", "quor-module-peer:")):
                    return line, time.monotonic() - begun
            self.fail("no answer to " + statement)

        for statement in started:
            ask(statement)
        peers = [pid for pid in processes_of_root(self.root) if self.program_of(pid) == "quor-module-peer"]
        self.assertEqual(len(peers), 1)
        os.kill(peers[0], signal.SIGKILL)
        bound = 15 + 2 * WORK_SLOWDOWN
        failed, took = ask("rs.AmountOfManualErrors = 7")
        self.assertIn("failed 0xC0040409", failed)
        self.assertLess(took, bound)
        self.assertEqual(ask("instrument.State")[0], "4")
        self.assertEqual(ask("instrument.StateText")[0], "The module is disconnected.")
        failed, took = ask("rs.SendManualError")
        self.assertIn("failed 0xC0040409", failed)
        self.assertLess(took, 1.0 * WORK_SLOWDOWN)
        self.assertIn("failed 0xC0040409", ask("injection.RunningStatus = false")[0])
        self.assertEqual(ask("statistic.TestState")[0], "3")

    @staticmethod
    def program_of(pid):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                return os.path.basename(cmdline.read().split(b"\0")[0].decode())
        except OSError:
            return ""

    def test_a_failure_names_its_line_and_cause_and_ends_the_run(self):
        script = "pirrow = progid:QUOR.Pirrow.ComPirrow\npirrow.NoSuchMember\npirrow.GetInterfaceInstance(\"/x\")\n"
        done = subprocess.run([RUN, "--automation"], input=script, capture_output=True, text=True,
                              env=self.env, timeout=120)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "object\n")
        self.assertIn("quor-automation: line 2: failed 0x80020006: pirrow.NoSuchMember: the object has no member",
                      done.stderr)


def hold_the_loopback_module_port(case):
    """127.0.0.1's UDP port 1024 held for the rest of the case, as another
    program on the machine may hold it: a mode must find a free address of
    its own. When it cannot be bound, someone else holds it already."""
    held = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    case.addCleanup(held.close)
    try:
        held.bind(("127.0.0.1", 1024))
    except OSError:
        pass


class Transport(RunScript):
    def test_ip_makes_the_instrument_ready_over_the_module_link(self):
        hold_the_loopback_module_port(self)
        answer, _ = self.run_input("", "--transport", "ip")
        lines = answer.splitlines()
        self.assertIn("Initialize: S_OK", lines)
        ready = lines.index("InstrumentStateChanged 2")
        self.assertEqual(lines[ready + 1], 'InstrumentStateTextChanged "The module is ready."')
        self.assertLess(lines.index("NotifyPwUpUpdateProgress progress 0 state 0"), ready)
        self.assertIn("Released the instrument", lines)

    def held_instrument(self, address):
        """quor-pirrow ip holding the instrument over the peer at `address`,
        once it says so (its start goes on in the server's thread)."""
        pirrow = subprocess.Popen([os.path.join(os.environ["QUOR_BUILD"], "bin", "quor-pirrow"), "ip", address],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        self.addCleanup(self.end_program, pirrow)
        said = self.wait_for_text(pirrow.stdout, "Holding the instrument")
        return pirrow, said

    @staticmethod
    def end_program(process):
        if process.poll() is None:
            process.kill()
            process.wait()
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream:
                stream.close()

    def test_ip_released_while_the_instrument_starts_ends_cleanly(self):
        # The instrument's thread holds it through its start and may make
        # its last release itself: the program, whose input ends at moments
        # across that start (as run.sh's stop ends it), must end at once and
        # cleanly rather than tear its libraries down under that thread.
        self.run_input("")
        peer = subprocess.Popen([os.path.join(os.environ["QUOR_BUILD"], "bin", "quor-module-peer"), "--address",
                                 "free", "--config", os.path.join(SOURCE, "data", "ModulePeer.xml")],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        self.addCleanup(self.end_program, peer)
        address = re.search(r"listens on ([0-9.]+):1024", self.wait_for_text(peer.stdout, ":1024\n")).group(1)
        pirrow, _ = self.held_instrument(address)
        since = time.monotonic()
        self.wait_for_text(pirrow.stdout, "InstrumentStateChanged 2")
        start = time.monotonic() - since
        pirrow.stdin.close()
        self.assertEqual(pirrow.wait(timeout=30), 0)
        for step in range(12):
            with self.subTest(moment="%.0f ms into the start" % (start * step / 11 * 1000)):
                pirrow, said = self.held_instrument(address)
                time.sleep(start * step / 11)  # the moment of the release is what the case varies
                pirrow.stdin.close()
                try:
                    status = pirrow.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.fail("still running 10 s after its input ended")
                said += self.read_to_end(pirrow.stdout)
                self.assertEqual((status, said.splitlines()[-1]), (0, "Released the instrument"),
                                 self.read_to_end(pirrow.stderr))

    def test_sections_show_their_keys_overhead_and_error_performance(self):
        answer, _ = self.run_input("", "--transport", "sections")
        lines = answer.splitlines()
        self.assertIn("keys: SdhRsTx 49, SdhMsTx 49, SdhMsRx 54, SdhRsRx 51", lines)
        self.assertIn('RsStatistic after the peer\'s J0 trace and one LOF second: trace "QUOR J0 RX", '
                      'LOF current state 1, alarmed seconds 1', lines)
        self.assertIn("J0/Z0 of timeslots 1 to 6: 0x01 0xCC 0xCC 0x02 0xCC 0xCC", lines)
        self.assertIn("SetLinearAps(10, 3, 5, 1, 4): K1 0xA3, K2 0x5C", lines)
        self.assertIn("G.829 near end after 5 clean, 10 severely errored and 15 clean seconds: "
                      "AS 20, UAS 10, SES 0, EFS 20", lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_sdt_selects_a_layer_and_its_trigger_and_reads_the_disruptions(self):
        answer, _ = self.run_input("", "--transport", "sdt")
        lines = answer.splitlines()
        self.assertIn("GetAvailableLayers {2, 3, 4, 5, 19}, Layer 2", lines)
        self.assertIn("Layer = 4: 0x0, GetAvailableTriggers {0x41000, 0x41001, 0x42000, 0x42001}, "
                      "SdhMsRx TriggerList {0x41000}", lines)
        self.assertIn("MeasurementStatus = true: 0x0; after the peer's update TotalCount 2, LastTime 12300", lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_optical_cuts_the_laser_off_once_the_sfp_lacks_the_lines_rate(self):
        answer, _ = self.run_input("", "--transport", "optical")
        lines = answer.splitlines()
        self.assertIn('LaserCutoffStatus false with the SFP "STM-16"', lines)
        self.assertIn('LaserCutoffStatus true with the SFP "STM-4" alone', lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_pdh_shows_the_ds3_and_e4_layers(self):
        answer, _ = self.run_input("", "--transport", "pdh")
        lines = answer.splitlines()
        self.assertIn("keys: DS3 Tx 2, DS3 Rx 6, E4 Tx 2, E4 Rx 6", lines)
        self.assertIn("DS3 transmit framings {1, 2} (it carries a DS1), error types in C-bit parity {0, 1, 2, 3}",
                      lines)
        self.assertIn("After Framing 1 on Ds3OhTx: error types {1, 2}, AutomatedErrorRate maximum 0.01, "
                      "DS3 receive framing 1", lines)
        self.assertIn("E4 framings {1} (it carries an E3)", lines)
        self.assertIn("E4 Statistic after the peer's SpareBitG751 5 with a mask of 3: SpareBitG751 1", lines)
        self.assertIn("E4 receive SDT triggers: 0x101000 0x101001 0x101002 0x102000; the trigger record as the peer "
                      "received it (1 time(s)): TriggerList { }", lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_vcat_shows_the_group_its_members_their_path_labels_and_a_refused_apply(self):
        answer, _ = self.run_input("", "--transport", "vcat")
        lines = answer.splitlines()
        self.assertIn("GroupTypeAndSize VC-4-3v", lines)
        for k, name in enumerate([" 1,1,1,0", " 1,1,2,0", " 1,1,3,0"]):
            self.assertIn(f'VcgMemberTx_{k + 1}: MemberName "{name}", SequenceIndicator {k}', lines)
        self.assertIn("Member paths' transmitted C2 with the GFP client: "
                      "SdhHpFGTx_1 0x1B, SdhHpFGTx_2 0x1B, SdhHpFGTx_3 0x1B", lines)
        self.assertIn("Member paths' expected C2 with the GFP client: SdhHpRx_1 0x1B, SdhHpRx_2 0x1B, SdhHpRx_3 0x1B",
                      lines)
        self.assertIn('ApplyNewSequenceIndicator with members 2 and 3 at 7: 0xC0040405 '
                      '"There are invalid SQ indicators."', lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_pdh_shows_the_e1_and_ds1_layers(self):
        answer, _ = self.run_input("", "--transport", "pdh")
        lines = answer.splitlines()
        self.assertIn("keys: E1 Tx 2, E1 Rx 6, DS1 Tx 2, DS1 Rx 6", lines)
        self.assertIn("E1 PCM30: alarm types {0, 1, 2, 3, 4, 6}, error types {2}", lines)
        self.assertIn("After Framing 4 on E1OhTx: alarm types {0, 1, 2, 5}, error types {0, 1, 2}, "
                      "SpareBitSa4Mask 0xF", lines)
        triggers = [line for line in lines if line.startswith("E1 receive SDT triggers in PCM31 CRC-4:")]
        self.assertEqual(len(triggers), 1)
        self.assertIn(": 0xD1000 0xD1001 0xD1002 0xD1005 0xD2000 0xD2001 0xD2002 (", triggers[0])
        self.assertIn("E1OhRx2: configuration state 0 in test mode 0; configuration 3 and statistics 4 "
                      "in test mode 2", lines)
        self.assertIn("DS1 ESF, automated CRC-6: AutomatedErrorRate maximum 0.00021", lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_pattern_shows_its_keys_patterns_user_pattern_triggers_and_g821(self):
        answer, _ = self.run_input("", "--transport", "pattern")
        lines = answer.splitlines()
        self.assertIn("keys: PtrnSdhRx_1 4, PtrnSdhTx_1 2", lines)
        self.assertIn("PtrnSdhTx_1 GetAvailablePatterns {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16}", lines)
        self.assertIn("SetUserPattern(3, -1): 0x0, GetUserPattern(3) -1", lines)
        self.assertIn("PtrnSdhRx_1 SDT triggers {1249280, 1253376}", lines)
        self.assertIn("G.821 near end after 5 clean seconds, 10 at a bit error ratio of 2e-3 and 15 clean: "
                      "AS 20, UAS 10, ES 0, SES 0", lines)
        self.assertIn('LaserCutoffStatus false with the SFP "STM-16"', lines)
        self.assertIn('LaserCutoffStatus true with the SFP "STM-4" alone', lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_gfp_shows_its_keys_error_types_largest_packet_and_a_reported_counter(self):
        answer, _ = self.run_input("", "--transport", "gfp")
        lines = answer.splitlines()
        self.assertIn("GFP keys: 18 (GfpRx, GfpTx, GfpSignalRx, GfpSignalTx, GfpFAdapterRx, GfpFAdapterTx: "
                      "5, 3, 2, 5, 1, 2)", lines)
        self.assertIn("ExtensionMode 0, data frames without payload FCS: the adapter's largest packet 65531", lines)
        self.assertIn("ExtensionMode 0, data payload FCS on: the channel's GetAvailableErrorTypes(0) {0, 1, 4}", lines)
        self.assertIn("ExtensionMode 1 (0x0): GetAvailableErrorTypes(0) {0, 1, 2, 3, 4}, "
                      "the adapter's largest packet 65523", lines)
        self.assertIn("The data frames' Upi: 1", lines)
        self.assertIn("GfpRx GetCounter(0) after the peer's 7: 7", lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_physical_shows_the_timing_types_and_the_first_bantam_connector(self):
        answer, _ = self.run_input("", "--transport", "physical")
        lines = answer.splitlines()
        self.assertIn("ExtTimingRx GetAvailableInterfaceTypes {0, 1, 2, 3, 4}", lines)
        self.assertIn("ExtTimingTx InterfaceType = DS1 (0x0): ExtTimingRx {0, 1}", lines)
        self.assertIn("ElecConTxBantam1 below a DS1: GetAvailableLineCodings {0, 2}, "
                      "GetAvailableLbos {1, 2, 3, 4, 5, 6, 7, 9, 10}", lines)
        self.assertIn("EXZ automated rate at most 0.12 with B8ZS, 0.062 with AMI", lines)
        self.assertIn("ElecConRxBantam1 SDT triggers {0x11000, 0x12000, 0x12001}", lines)
        self.assertIn("ElecConRxBantam1 Frequency after the peer's 1544000: 1544000", lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_paths_show_both_high_order_paths_and_a_pointer_increment(self):
        answer, _ = self.run_input("", "--transport", "paths")
        lines = answer.splitlines()
        for n, names in ((1, "SdhHpRx, SdhHpFGTx"), (2, "SdhHpRx_1, SdhHpFGTx_1")):
            self.assertIn(f"AU-4 #{n} ({names}): keys 8 and 4, transmitted C2 0x02, expected C2 0x02", lines)
        self.assertIn("AU-4 #1 B3 maximum through IHopInjection: 0.00042", lines)
        self.assertIn("After the peer's pointer update: CurrentPointerValue 522, PointerIncrementCount VT_CY 3, "
                      "PointerIncrementSeconds 2", lines)
        self.assertIn("PointerIncrementCount = 5 and SendPointerIncrement: 0x0, 0x0; the peer's event 100, "
                      "GetMemberState 2", lines)
        self.assertIn("After the peer reports InjectionInProgress 0: GetMemberState 3", lines)
        self.assertEqual(lines[-1], "Released the instrument")

    def test_tree_saves_clears_and_restores_the_demo_test(self):
        answer, _ = self.run_input("", "--transport", "tree")
        lines = answer.splitlines()
        fresh = ["key /Pirrow/ direction 2", "key /Pirrow/Test[@id='1']/ direction 2"]
        start = lines.index("The fresh tree:")
        self.assertEqual(lines[start + 1:start + 3], fresh)
        added = lines.index("AddChild BNC at 1: 0x00000000")
        self.assertEqual(lines[added + 1:added + 4],
                         ["key /Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Rx']/ direction 0",
                          "key /Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Tx']/ direction 1",
                          "key /Pirrow/Test[@id='1']/Bnc[@id='2'][@dir='Rx']/ direction 0"])
        self.assertIn("Saved the test to C:\\Quor\\Config\\TestTree.xml", lines)
        self.assertIn("Clear: 0x00000000", lines)
        self.assertIn("RestoreFromDataModel: 0x00000000", lines)
        after = lines.index("The tree after the restore:")
        self.assertEqual(lines[after + 1:lines.index("The layers:")], fresh)
        self.assertIn("AddChild TU-12 at (3, 7, 3): 0x00000000", lines)
        self.assertIn("TU-12 at (3, 7, 3): PositionLevel1 62, background 2 6 2", lines)
        self.assertIn("AddChild AU-3v at (1, 1, 3): 0x00000000", lines)
        self.assertIn("key /Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/Au3v[@c='1'][@b='1'][@a='3']/ "
                      "direction 0", lines)
        for n in (1, 2, 3):
            self.assertIn(f"member /Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/Au3v[@c='1'][@b='1']"
                          f"[@a='{n}']/: VcgMemberRx_{n} and SdhHpRx_{n}", lines)
        self.assertIn("VcgRx VcgMemberType 15", lines)
        self.assertIn("TestState 3", lines)
        restored = lines[lines.index("The tree after restoring the layers:") + 1:]
        self.assertEqual(restored[:2], fresh)
        for key in ("Stm16/HoVcg[@group='1']/", "Stm16/HoVcg[@group='1']/Pattern/",
                    "Stm16/Au3v[@c='1'][@b='1'][@a='3']/"):
            self.assertIn(f"key /Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/{key} direction 1", restored)
        saved = os.path.join(self.env["QUOR_ROOT"], "C", "Quor", "Config", "TestTree.xml")
        with open(saved, encoding="utf-8") as text:
            self.assertIn("<Version>2.0.0</Version>", text.read())

    def test_location_holds_the_module_and_reaches_it_over_the_platform_transport(self):
        hold_the_loopback_module_port(self)
        try:
            answer, _ = self.run_input("", "--transport", "location")
        finally:
            subprocess.run([RUN, "--hardware", "stop"], env=self.env, capture_output=True, timeout=60)
        lines = answer.splitlines()
        # The demonstration module has nothing to update: the check passes unreported.
        self.assertFalse(any(line.startswith("NotifyFwUpdateProgress") for line in lines), answer)
        ready = lines.index("InstrumentStateChanged 2")
        self.assertEqual(lines[ready + 1], 'InstrumentStateTextChanged "The module is ready."')
        held = [line for line in lines if "module 0x00000100" in line]
        self.assertEqual(len(held), 1, answer)
        self.assertIn("RES_STS_IN_USE", held[0])
        refused = [i for i, line in enumerate(lines)
                   if line.startswith("Reserve: The module is reserved by another client")]
        self.assertEqual(len(refused), 1, answer)
        self.assertGreater(lines.index("Released the instrument"), refused[0])


    def test_module_lists_the_inventory_and_writes_the_firmware_once(self):
        hold_the_loopback_module_port(self)
        try:
            answer, _ = self.run_input("", "--module")
        finally:
            subprocess.run([RUN, "--hardware", "stop"], env=self.env, capture_output=True, timeout=60)
        lines = answer.splitlines()
        self.assertTrue(any(line.startswith('  ModuleDescription: "VKT-81" "3" "TRS-0001"') for line in lines), answer)
        self.assertIn('  HardwareOption: "NG Extended Memory" type 0', lines)
        packages = [line for line in lines if line.startswith("  SoftwarePackage:")]
        self.assertEqual(packages[-1], '  SoftwarePackage: "Instrument" "Available only on wrenfold"')
        ends = [line for line in lines if line in ("OperationCompleted", "OperationNoUpdate")]
        self.assertEqual(ends, ["OperationCompleted", "OperationNoUpdate"], answer)
        key = os.path.join(self.root, "keys", "firmware-signing.key")
        self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
class TestCase(RunScript):
    """--test-case runs a test over the simulated module in one process, then
    the viewer prints its log and plots it."""

    WALK = ["test state %d" % state for state in (0, 1, 2, 3, 14, 4, 15, 3)]

    @staticmethod
    def states(lines):
        return [line for line in lines if line.startswith("test state")]

    def test_walk_table_and_plot(self):
        answer, _ = self.run_input("", "--test-case")
        lines = answer.splitlines()
        self.assertEqual(self.states(lines), self.WALK, answer)
        self.assertEqual([line for line in lines if line.startswith("power-up")],
                         ["power-up progress 1", "power-up progress 0"])
        self.assertTrue(lines[0].startswith("test state 0"))
        self.assertRegex(answer, r"\n\S+Stm16 AlarmLos +1 +60 +no\n")
        self.assertRegex(answer, r"\n\S+Stm16 AlarmAis +1 +5 +no\n")
        import xml.etree.ElementTree as ElementTree
        plot = ElementTree.parse(os.path.join(self.root, "logs", "eventlog.svg")).getroot()
        ends = {line.get("data-alarm"): line.get("data-end")
                for line in plot.iter("{http://www.w3.org/2000/svg}polyline")}
        self.assertEqual(ends, {"AlarmLos": "60", "AlarmAis": "5"})

    def test_power_cut_restores_and_restarts_the_test(self):
        answer, _ = self.run_input("", "--test-case", "--power-cut")
        before, after = answer.split("== killed with SIGKILL after the save; started again:")
        self.assertIn("saved", before.splitlines())
        lines = after.splitlines()
        self.assertEqual([line for line in lines if line.startswith("power-up")],
                         ["power-up progress 1", "power-up progress 2", "power-up progress 0"])
        self.assertEqual(self.states(lines), ["test state %d" % s for s in (0, 8, 2, 3, 14, 4, 15, 3)], after)
        self.assertRegex(after, r"PowerFailure +1 +\d+ +no\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=1)
