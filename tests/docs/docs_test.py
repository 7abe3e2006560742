#!/usr/bin/env python3
"""The pages a user follows, run as written: every camsd-cli and camsd command line in the code
blocks of the README, the user guide and unattended.md, every cron line and unit ExecStart= that
runs camsd-cli, and the man pages' EXAMPLES, against fakecam on 127.0.0.1.

What the pages name stands for this test's own: the camera addresses (192.168.1.20 and .21) and
the demo's settings file for fakecam's, the folders below /srv/recordings, ~ and the metrics
folder for temporary ones, the password files for ones holding the camera's password. Each command must end with status 0,
or with the status its line notes ("# exit status N"). In a block written as a session, a line
"$ COMMAND" is run and the lines after it, up to the next "$ ", are output it must print ("..."
stands for any text). A line that ends in "# needs ..." says to the reader what it needs that a
test cannot have (root, a real camera) and is not run. Commands of other programs (cmake,
systemctl, mkdir ...) are not run; the units they name must exist. The exit statuses listed by
camsd-cli --help must read the same in the man page, the guide and unattended.md, and
systemd-analyze verify must accept the units where it is installed.

The German guide is the English one translated: the same sections in the same order, the same exit
statuses, and the window's texts as the German catalogue has them, so that a German user finds on
screen what it names: every caption in bold is a translation in translations/camsd_de.ts, and
every message in German quotation marks („...“) reads as one, with any text where the catalogue
has a placeholder (%1). The English guide's captions in bold are the catalogue's source texts.

usage: docs_test.py SOURCE_DIR CAMSD_CLI CAMSD FAKECAM
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

PAGES = ["README.md", "docs/user-guide.md", "docs/user-guide.de.md", "docs/unattended.md"]
GUIDE, GERMAN_GUIDE, CATALOGUE = "docs/user-guide.md", "docs/user-guide.de.md", "translations/camsd_de.ts"
# Bold in the guides that is no text of the window: the program's name.
NOT_CAPTIONS = {"camsd"}
MAN_PAGES = ["data/man/camsd-cli.1", "data/man/camsd.1"]
# The days the pages' examples name; the camera's clock and camsd-cli's today follow them.
DAYS = ["20261210", "20261211", "20261212"]
TODAY = "20261213"
TIMEOUT = 60


class Failures:
    def __init__(self):
        self.items = []

    def add(self, where, what):
        self.items.append(f"{where}: {what}")


def logical_lines(lines):
    """Joins lines that end in a backslash with the next one."""
    out, pending = [], ""
    for line in lines:
        if line.rstrip().endswith("\\"):
            pending += line.rstrip()[:-1] + " "
            continue
        out.append(pending + line)
        pending = ""
    if pending:
        out.append(pending)
    return out


def markdown_blocks(text):
    """The indented code blocks of a page, each as (first line number, lines)."""
    blocks, current, start, previous_blank = [], [], 0, True
    for number, line in enumerate(text.splitlines(), 1):
        indented = line.startswith("    ") and not line.lstrip().startswith(("- ", "* "))
        if indented and (current or previous_blank):
            if not current:
                start = number
            current.append(line[4:])
        elif current and not line.strip():
            current.append("")
        elif current:
            blocks.append((start, current))
            current = []
        previous_blank = not line.strip()
    if current:
        blocks.append((start, current))
    return blocks


def man_examples(text):
    """The EXAMPLES of a man page: the lines between .nf and .fi, unescaped."""
    section = re.search(r"^\.SH EXAMPLES\n(.*?)(?=^\.SH )", text, re.S | re.M)
    if not section:
        return []
    blocks = []
    for match in re.finditer(r"^\.nf\n(.*?)^\.fi$", section.group(1), re.S | re.M):
        lines = [l.replace("\\-", "-").replace("\\e", "\\") for l in match.group(1).splitlines()]
        blocks.append((text.count("\n", 0, section.start(1) + match.start(1)) + 1, lines))
    return blocks


CRON = re.compile(r"^[\d*/,-]+\s+[\d*/,-]+\s+[\d*/,-]+\s+[\d*/,-]+\s+[\d*/,-]+\s+(.*)$")


def command_of(line):
    """The camsd command a code line runs, or None."""
    text = line.strip()
    if text.startswith("ExecStart="):
        text = text[len("ExecStart="):]
    cron = CRON.match(text)
    if cron:
        text = cron.group(1)
    # Wherever the page's program lies (installed, or in a build tree), this test's is used.
    text = re.sub(r"^\S*/(camsd(-cli)?) ", r"\1 ", text)
    if re.match(r"^camsd(-cli)?( |$)", text):
        return text
    return None


def expected_status(command):
    match = re.search(r"#\s*exit status (\d+)\s*$", command)
    return int(match.group(1)) if match else 0


def matches(quoted, printed_lines):
    pattern = "^" + ".*".join(re.escape(part) for part in quoted.split("...")) + "$"
    return any(re.match(pattern, line) for line in printed_lines)


class Sandbox:
    def __init__(self, root, cli, app, fakecam):
        self.root = root
        self.home = os.path.join(root, "home")
        self.srv = os.path.join(root, "srv")
        self.metrics = os.path.join(root, "metrics")
        self.work = os.path.join(root, "work")
        self.bin = os.path.join(root, "bin")
        for folder in (self.home, self.srv, self.metrics, self.work, self.bin):
            os.makedirs(folder)
        os.symlink(cli, os.path.join(self.bin, "camsd-cli"))
        os.symlink(app, os.path.join(self.bin, "camsd"))
        self.card = os.path.join(root, "card")
        self.credentials = os.path.join(root, "credentials")
        self.camera = None
        self.address = self.start_camera(fakecam)

    def start_camera(self, fakecam):
        demo = os.path.join(self.root, "demo")
        # The demo card of today, as scripts/run --demo shows it, and its days again under the
        # pages' dates, with a recording across the night the pages' time windows name.
        filled = subprocess.Popen([fakecam, "--demo", demo, "--port", "0"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        filled.stdout.readline()
        filled.terminate()
        filled.wait()
        shutil.copytree(demo, self.card)
        demo_days = sorted(d for d in os.listdir(demo) if re.fullmatch(r"\d{8}", d))
        for source, day in zip(demo_days, DAYS):
            target = os.path.join(self.card, day)
            if os.path.exists(target):
                continue
            for sub, _, files in os.walk(os.path.join(demo, source)):
                into = os.path.join(target, os.path.relpath(sub, os.path.join(demo, source)))
                os.makedirs(into, exist_ok=True)
                for name in files:
                    shutil.copy(os.path.join(sub, name), os.path.join(into, name.replace(source[2:], day[2:], 1)))
        clip = sorted(os.listdir(os.path.join(self.card, DAYS[1], "record000")))[0]
        for day, span in ((DAYS[1], "181000_182000"), (DAYS[1], "233000_001000"), (DAYS[2], "053000_054000")):
            shutil.copy(os.path.join(self.card, DAYS[1], "record000", clip),
                        os.path.join(self.card, day, "record000", f"P{day[2:]}_{span}.avi"))
        self.camera = subprocess.Popen([fakecam, "--root", self.card, "--port", "0", "--user", "admin",
                                        "--password", "admin"], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
        line = self.camera.stdout.readline().strip()
        if not line.startswith("listening on "):
            raise SystemExit("fakecam did not start")
        return line[len("listening on "):]

    def settings(self, path, directory):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.makedirs(directory, exist_ok=True)
        with open(path, "w") as f:
            f.write(f"[IP_Cam]\nURL={self.address}\nUserName=admin\nVersion=admin\nDirectory={directory}/\n")
        os.chmod(path, 0o600)

    def set_up(self):
        """What the pages ask the reader to set up first, for this test's camera."""
        config = os.path.join(self.home, ".config", "camsd")
        self.settings(os.path.join(config, "camsd.ini"), os.path.join(self.home, "Videos", "camsd"))
        for name in ("garden", "gate"):
            self.settings(os.path.join(config, f"{name}.ini"), os.path.join(self.srv, "recordings", name))
        for name in ("garden", "gate"):
            self.settings(os.path.join(config, "cameras", f"{name}.ini"),
                          os.path.join(self.srv, "cameras", name))
        with open(os.path.join(self.home, ".config", "camsd-password"), "w") as f:
            f.write("admin\n")
        os.makedirs(os.path.join(self.home, ".local", "state", "camsd"), exist_ok=True)
        os.makedirs(self.credentials)
        shutil.copy(os.path.join(self.home, ".config", "camsd-password"),
                    os.path.join(self.credentials, "camsd-password"))

    def substitute(self, command):
        for name, value in (
            ("/srv/recordings", os.path.join(self.srv, "recordings")),
            ("build/demo/home/camsd.ini", os.path.join(self.home, ".config", "camsd", "camsd.ini")),
            ("/var/lib/prometheus/node-exporter", self.metrics),
            ("${CREDENTIALS_DIRECTORY}", self.credentials),
            ("%h", self.home),
            ("%S", os.path.join(self.home, ".local", "state")),
            ("%i", "garden"),
            ("192.168.1.21", self.address),
            ("192.168.1.20", self.address),
        ):
            command = command.replace(name, value)
        return command

    def run(self, command):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QT_", "DISPLAY", "WAYLAND"))}
        env.update(HOME=self.home, PATH=self.bin + ":" + os.environ["PATH"], CAMSD_TODAY=TODAY, LC_ALL="C.UTF-8")
        try:
            done = subprocess.run(["bash", "-c", command], cwd=self.work, env=env, capture_output=True,
                                  text=True, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, ""
        return done.returncode, done.stdout + done.stderr

    def stop(self):
        if self.camera:
            self.camera.terminate()
            self.camera.wait()


def unit_names(text):
    return set(re.findall(r"\b(camsd-[\w-]+@?[\w]*\.(?:timer|service))\b", text))


def check_units_named(page, blocks, source, failures):
    units = os.listdir(os.path.join(source, "data", "systemd"))
    for start, lines in blocks:
        for line in lines:
            if not line.strip().startswith(("systemctl", "sudo")):
                continue
            # Only the package's units; a page may also show units the reader writes.
            for unit in unit_names(line):
                if "@" not in unit and not unit.startswith("camsd-sync-all."):
                    continue
                template = re.sub(r"@[^.]+\.", "@.", unit)
                if template not in units:
                    failures.add(f"{page}:{start}", f"names the unit {unit}, which the package does not bring")


def run_block(page, start, lines, box, failures, skipped):
    """Runs the camsd commands of one block; a "$ " line's quoted output follows it."""
    lines = logical_lines(lines)
    session = any(l.startswith("$ ") for l in lines)
    ran = 0
    for i, line in enumerate(lines):
        text = line[2:] if session and line.startswith("$ ") else line
        if session and not line.startswith("$ "):
            continue
        command = command_of(text)
        if command is None:
            continue
        if re.search(r"#\s*needs\b", command):
            skipped.append(f"{page}:{start}: {command}")
            continue
        quoted = []
        if session:
            for follow in lines[i + 1:]:
                if follow.startswith("$ "):
                    break
                if follow.strip():
                    quoted.append(follow.strip())
        status, output = box.run(box.substitute(command))
        ran += 1
        where = f"{page}:{start}: {command}"
        if status != expected_status(command):
            failures.add(where, f"exit status {status}, not {expected_status(command)}\n{output}")
            continue
        printed = [l.strip() for l in output.splitlines()]
        for line_quoted in quoted:
            if not matches(line_quoted, printed):
                failures.add(where, f"does not print the line the page quotes:\n  {line_quoted}\nit printed:\n{output}")
    return ran


def help_statuses(cli):
    text = subprocess.run([cli, "--help"], capture_output=True, text=True).stdout
    section = text.split("Exit status:\n", 1)[1].split("\n\n", 1)[0]
    statuses, current = {}, None
    for line in section.splitlines():
        match = re.match(r"^\s+(\d)\s+(.*)$", line)
        if match and len(line) - len(line.lstrip()) == 2:
            current = int(match.group(1))
            statuses[current] = match.group(2)
        elif current is not None:
            statuses[current] += " " + line.strip()
    return statuses


def normal(text):
    text = text.replace("`", "").replace("\\-", "-").replace("\\(dq", '"')
    return " ".join(text.split()).rstrip(".")


def page_statuses(page, text):
    if page.endswith(".1"):
        section = re.search(r"^\.SH EXIT STATUS\n(.*?)(?=^\.SH )", text, re.S | re.M).group(1)
        statuses = {}
        for match in re.finditer(r"^\.TP\n\.B (\d)\n(.*?)(?=^\.TP|\Z)", section, re.S | re.M):
            statuses[int(match.group(1))] = match.group(2)
        return statuses
    section = re.search(r"^#+ Exit status(?:es)?\n(.*?)(?=^#|\Z)", text, re.S | re.M)
    if not section:
        return {}
    return {int(m.group(1)): m.group(2) for m in re.finditer(r"^\| (\d) \| (.*?) \|", section.group(1), re.M)}


def check_exit_statuses(source, cli, failures):
    wanted = {k: normal(v) for k, v in help_statuses(cli).items()}
    if sorted(wanted) != [0, 1, 2, 3, 4]:
        failures.add("camsd-cli --help", f"lists the exit statuses {sorted(wanted)}")
    for page in ("data/man/camsd-cli.1", "docs/user-guide.md", "docs/unattended.md"):
        with open(os.path.join(source, page)) as f:
            found = {k: normal(v) for k, v in page_statuses(page, f.read()).items()}
        for status, meaning in wanted.items():
            if found.get(status) != meaning:
                failures.add(page, f"exit status {status} reads\n  {found.get(status)}\nwhere camsd-cli --help says\n  {meaning}")


def catalogue_texts(source):
    """The window's texts as (English sources, German translations), each plural form apart."""
    english, german = [], []
    for message in ElementTree.parse(os.path.join(source, CATALOGUE)).iter("message"):
        english.append(message.findtext("source"))
        translation = message.find("translation")
        forms = translation.findall("numerusform")
        german += [form.text or "" for form in forms] if forms else [translation.text or ""]
    return english, german


def shown(text):
    """A catalogue text as the window shows it: without its markup."""
    return re.sub(r"<[^>]+>", "", text)


def reads_as(quoted, text):
    """Whether the page's quote reads as the catalogue's text, a placeholder standing for any text
    and a gap of spaces (where a control sits in a caption) for one word."""
    pattern = ""
    for part in re.split(r"(%\d+|%n|\s{2,})", shown(text)):
        if re.fullmatch(r"%\d+|%n", part):
            pattern += ".+"
        elif part and not part.strip():
            pattern += " \\S+ "
        else:
            pattern += re.escape(part)
    return re.fullmatch(pattern, quoted, re.S) is not None


def prose(text):
    """A page without its code blocks, its lines joined as the reader reads them."""
    return " ".join(l for l in text.splitlines() if not l.startswith("    ") or l.lstrip().startswith(("- ", "* ")))


def headings(text):
    return [len(m.group(1)) for m in re.finditer(r"^(#+) ", text, re.M)]


def check_captions(page, text, catalogue, failures):
    for caption in re.findall(r"\*\*(.+?)\*\*", prose(text)):
        caption = " ".join(caption.split())
        if caption not in NOT_CAPTIONS and not any(reads_as(caption, t) for t in catalogue if "%" not in t):
            failures.add(page, f"names the caption **{caption}**, which {CATALOGUE} does not hold")


def check_german_guide(source, cli, failures):
    english, german = catalogue_texts(source)
    with open(os.path.join(source, GUIDE)) as f:
        guide = f.read()
    with open(os.path.join(source, GERMAN_GUIDE)) as f:
        translated = f.read()
    check_captions(GUIDE, guide, english, failures)
    check_captions(GERMAN_GUIDE, translated, german, failures)
    for quoted in re.findall(r"„(.+?)“", prose(translated), re.S):
        quoted = " ".join(quoted.split())
        if not any(reads_as(quoted, t) for t in german):
            failures.add(GERMAN_GUIDE, f"quotes „{quoted}“, which reads as no text of {CATALOGUE}")
    if headings(translated) != headings(guide):
        failures.add(GERMAN_GUIDE, f"has the sections {headings(translated)} where {GUIDE} has {headings(guide)}")
    statuses = sorted(int(m) for m in re.findall(r"^\| (\d) \|", translated, re.M))
    if statuses != sorted(help_statuses(cli)):
        failures.add(GERMAN_GUIDE, f"lists the exit statuses {statuses}, camsd-cli --help {sorted(help_statuses(cli))}")


def check_units(source, cli, failures):
    analyze = shutil.which("systemd-analyze")
    if not analyze:
        print("systemd-analyze is not installed: the units are not verified")
        return
    with tempfile.TemporaryDirectory() as units:
        # The units find camsd-cli where the package puts it; here it is the build's.
        for name in os.listdir(os.path.join(source, "data", "systemd")):
            with open(os.path.join(source, "data", "systemd", name)) as f:
                text = f.read().replace("ExecStart=camsd-cli", f"ExecStart={cli}")
            with open(os.path.join(units, name), "w") as f:
                f.write(text)
        # A template is verified as an instance of it.
        names = []
        for name in sorted(os.listdir(units)):
            if "@." in name:
                instance = name.replace("@.", "@garden.")
                os.symlink(os.path.join(units, name), os.path.join(units, instance))
                name = instance
            names.append(os.path.join(units, name))
        # A user manager of its own: its runtime folder is all it needs.
        runtime = os.path.join(units, "runtime")
        os.mkdir(runtime, 0o700)
        done = subprocess.run([analyze, "--user", "--man=no", "verify"] + names, capture_output=True, text=True,
                              env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        # It warns of an unknown key, and still ends with status 0.
        problems = [l for l in (done.stdout + done.stderr).splitlines() if l.strip()]
        if done.returncode != 0 or problems:
            failures.add("data/systemd", "systemd-analyze verify:\n" + "\n".join(problems))


def main():
    source, cli, app, fakecam = sys.argv[1:5]
    failures, skipped = Failures(), []
    ran = 0
    with tempfile.TemporaryDirectory() as root:
        box = Sandbox(root, os.path.abspath(cli), os.path.abspath(app), os.path.abspath(fakecam))
        try:
            box.set_up()
            for page in PAGES:
                with open(os.path.join(source, page)) as f:
                    blocks = markdown_blocks(f.read())
                check_units_named(page, blocks, source, failures)
                for start, lines in blocks:
                    ran += run_block(page, start, lines, box, failures, skipped)
            for page in MAN_PAGES:
                with open(os.path.join(source, page)) as f:
                    for start, lines in man_examples(f.read()):
                        ran += run_block(page, start, lines, box, failures, skipped)
            for name in sorted(os.listdir(os.path.join(source, "data", "systemd"))):
                with open(os.path.join(source, "data", "systemd", name)) as f:
                    ran += run_block(f"data/systemd/{name}", 0, f.read().splitlines(), box, failures, skipped)
        finally:
            box.stop()
    check_exit_statuses(source, cli, failures)
    check_german_guide(source, cli, failures)
    check_units(source, os.path.abspath(cli), failures)
    print(f"ran {ran} examples; not run, as their pages say:")
    for line in skipped:
        print("  " + line)
    for item in failures.items:
        print("FAIL " + item)
    return 1 if failures.items else 0


if __name__ == "__main__":
    sys.exit(main())
