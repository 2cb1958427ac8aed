"""The documents a user reads against the program they describe: every option that
`disktest --help` names is in both manual pages (synopsis and options) and in the README's and
the command-line page's text; every relative link of the README and of docs/ leads to a file and
heading that exist; the manual pages render without a warning of groff.
  check_docs.py PROGRAM SOURCE_DIR"""
import os
import re
import shutil
import subprocess
import sys

program, source = sys.argv[1], sys.argv[2]
faults = []


def options_of_help():
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    found = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*[a-z]|-h)(?![\w-])", text))
    if len(found) < 8:
        sys.exit("the usage text names too few options: %s" % sorted(found))
    return found


def manual_sections(path):
    """{section name: its text}, roff escapes of '-' undone."""
    sections, name = {}, None
    for line in open(path, encoding="utf-8"):
        line = line.replace("\\-", "-")
        if line.startswith(".SH "):
            name = line[4:].strip()
            sections[name] = ""
        elif name is not None:
            sections[name] += line
    return sections


def option_items(options_text):
    """The options that head a .TP item of the options section."""
    lines = options_text.split("\n")
    heads = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.strip() == ".TP"]
    return {option for head in heads for option in re.findall(r"(?<![\w-])(--[a-z][a-z-]*[a-z]|-h)(?![\w-])", head)}


def check_manual_page(path, synopsis, options_section, options):
    sections = manual_sections(path)
    for section in (synopsis, options_section):
        if section not in sections:
            faults.append("%s: no section %s" % (path, section))
            return
    for option in sorted(options):
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), sections[synopsis]):
            faults.append("%s: %s missing from %s" % (path, option, synopsis))
    for option in sorted(options - option_items(sections[options_section])):
        faults.append("%s: %s has no item in %s" % (path, option, options_section))
    if shutil.which("groff"):
        render = subprocess.run(["groff", "-k", "-man", "-Tutf8", "-ww", "-z", path], capture_output=True, text=True)
        if render.returncode != 0 or render.stderr.strip():
            faults.append("%s: groff says: %s" % (path, render.stderr.strip()))


def check_mentions(path, options):
    text = open(path, encoding="utf-8").read()
    for option in sorted(options):
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), text):
            faults.append("%s: %s is not mentioned" % (path, option))


def slug(heading):
    """The anchor a Markdown viewer gives a heading."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors(path):
    found, fenced = set(), False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and line.startswith("#"):
            found.add(slug(line.lstrip("#")))
    return found


def check_links(path):
    text = re.sub(r"```.*?```", "", open(path, encoding="utf-8").read(), flags=re.S)
    text = re.sub(r"`[^`\n]*`", "", text)
    for link in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", link):
            continue
        target, _, anchor = link.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), target)) if target else path
        if not os.path.exists(linked):
            faults.append("%s: link to %s: no such file" % (path, link))
        elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
            faults.append("%s: link to %s: no such heading" % (path, link))


options = options_of_help()
check_manual_page(os.path.join(source, "data/disktest.1.in"), "SYNOPSIS", "OPTIONS", options)
check_manual_page(os.path.join(source, "data/disktest.fr.1.in"), "SYNOPSIS", "OPTIONS", options)
check_mentions(os.path.join(source, "README.md"), options)
check_mentions(os.path.join(source, "docs/command-line.md"), options)
documents = [os.path.join(source, "README.md")]
documents += sorted(os.path.join(source, "docs", name) for name in os.listdir(os.path.join(source, "docs"))
                    if name.endswith(".md"))
for document in documents:
    check_links(document)
for fault in faults:
    print(fault)
print("%d options, %d documents: %d faults" % (len(options), len(documents), len(faults)))
sys.exit(1 if faults else 0)
