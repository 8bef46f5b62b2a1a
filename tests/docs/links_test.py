#!/usr/bin/env python3
"""Every link inside the repository leads somewhere: in the README and the
pages under docs/, each link and picture names a file of the repository and,
where it names a heading, a heading of that page (as the repository's host
makes anchors of headings), and each file or folder of the repository that
they name in code is there; in the manual pages, each page they name is one
of ours (or one the system has), and each installed file they name is one
that the installation takes from the repository; in the web page, each file
and each anchor it names is there.

usage: links_test.py --source REPOSITORY [unittest options]
"""

import argparse
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

SOURCE = None  # the repository, from the command line

# Where the installation puts what the manual pages name, in the repository:
# the README and the pages beside it in the documentation's folder, the
# songs in the data folder.
INSTALLED = {
    "@CMAKE_INSTALL_FULL_DOCDIR@/": "",
    "@CMAKE_INSTALL_FULL_DATADIR@/wave/": "",
}


def markdown_documents(source):
    return [source / "README.md"] + sorted((source / "docs").glob("*.md"))


def without_code(text):
    """The text with its code blocks and code spans blanked, lines kept."""
    text = re.sub(r"^```.*?^```", lambda block: "\n" * block.group(0).count("\n"), text, flags=re.S | re.M)
    return re.sub(r"`[^`\n]*`", "``", text)


def anchor_of(heading):
    """The anchor that the repository's host gives a heading: its text
    without formatting, in lower case, without punctuation, spaces as
    hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = re.sub(r"[^\w\- ]", "", text.strip().lower())
    return text.replace(" ", "-")


def anchors(text):
    """Every anchor of a page's headings; a heading met again gets -1, -2."""
    found = set()
    seen = {}
    for heading in re.findall(r"^#{1,6} +(.+?) *#* *$", without_code(text), re.M):
        anchor = anchor_of(heading)
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        found.add(anchor if count == 0 else f"{anchor}-{count}")
    return found


def markdown_links(text):
    """The targets of a page's links and pictures, with their lines."""
    clean = without_code(text)
    for match in re.finditer(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)", clean):
        yield clean.count("\n", 0, match.start()) + 1, match.group(1)


# A name in code that stands for a file or folder of the repository.
REPOSITORY_NAME = re.compile(r"`((?:src|tests|web|tools|scripts|cmake|songs|bench|docs)/[\w./-]*)`")


def named_files(text):
    """The files and folders of the repository that a page names in its
    code spans, with their lines: a header and source pair may be named
    without its ending."""
    outside_blocks = re.sub(r"^```.*?^```", lambda block: "\n" * block.group(0).count("\n"), text,
                            flags=re.S | re.M)
    for match in REPOSITORY_NAME.finditer(outside_blocks):
        yield outside_blocks.count("\n", 0, match.start()) + 1, match.group(1)


def problems_of_markdown(path, text, source):
    """What is wrong with the links of one page, and with the names of files
    it gives: a line each."""
    problems = []
    for line, name in named_files(text):
        if not any((source / (name + ending)).exists() for ending in ("", ".h", ".cpp")):
            problems.append(f"{path.relative_to(source)}:{line}: {name}: no such file or folder")
    for line, target in markdown_links(text):
        if re.match(r"[a-z][a-z0-9+.-]*:", target):
            continue  # another site, or mail: not this repository's
        name, _, anchor = target.partition("#")
        where = f"{path.relative_to(source)}:{line}: {target}"
        if not name:
            if anchor not in anchors(text):
                problems.append(f"{where}: no heading of this page with that anchor")
            continue
        place = (path.parent / name).resolve()
        if not place.is_relative_to(source.resolve()):
            problems.append(f"{where}: leads out of the repository")
        elif not place.exists():
            problems.append(f"{where}: no such file")
        elif anchor and place.suffix != ".md":
            problems.append(f"{where}: an anchor in a file that has no headings")
        elif anchor and anchor not in anchors(place.read_text()):
            problems.append(f"{where}: no heading with the anchor #{anchor}")
    return problems


def system_has_page(name, section):
    man = shutil.which("man")
    return man is not None and subprocess.run([man, "-w", f"{name}.{section}"], capture_output=True).returncode == 0


def problems_of_manual_page(path, text, source):
    problems = []
    pages = {page.name.removesuffix(".scd") for page in path.parent.glob("*.scd")}
    for line_number, line in enumerate(text.splitlines(), 1):
        where = f"{path.relative_to(source)}:{line_number}"
        for name, section in re.findall(r"\*([\w.-]+)\*\((\d)\)", line):
            if f"{name}.{section}" not in pages and not system_has_page(name, section):
                problems.append(f"{where}: {name}({section}) is no page of ours nor of the system")
        for prefix, inside in INSTALLED.items():
            for named in re.findall(re.escape(prefix) + r"([^\s_]*)", line):
                if not (source / inside / named).exists():
                    problems.append(f"{where}: {prefix}{named} is not installed: no {inside}{named} to install")
    # The songs that the folder of songs is said to hold.
    for folder, said in re.findall(r"^_@[A-Z_]+@/wave/(songs)/_\n((?:\t.*\n)+)", text, re.M):
        for song in re.findall(r"_([\w.-]+\.toml)_", said):
            if not (source / folder / song).exists():
                problems.append(f"{path.relative_to(source)}: {folder}/{song} is not in the repository")
    return problems


def problems_of_web_page(path, text, source):
    problems = []
    ids = set(re.findall(r"\bid=\"([^\"]+)\"", text))
    for target in re.findall(r"\b(?:href|src)=\"([^\"]+)\"", text):
        if re.match(r"[a-z][a-z0-9+.-]*:", target):
            continue
        name, _, anchor = target.partition("#")
        where = f"{path.relative_to(source)}: {target}"
        if name and not (path.parent / name).exists():
            problems.append(f"{where}: no such file")
        if not name and anchor and anchor not in ids:
            problems.append(f"{where}: no element with the id {anchor}")
    return problems


class TheCheckFindsWhatIsBroken(unittest.TestCase):
    """The checks against small pages of their own: each finds its fault."""

    def setUp(self):
        self.source = Path(__file__).resolve().parents[2]
        self.page = self.source / "docs" / "a-page.md"

    def test_links_of_a_page(self):
        cases = [
            ("a file that is there", "[r](../README.md)", 0),
            ("a heading of the page", "# The head\n[h](#the-head)", 0),
            ("a heading met twice", "# Twice\n# Twice\n[h](#twice-1)", 0),
            ("a heading of another page", "[s](song-language.md#when-a-song-is-refused)", 0),
            ("a heading's anchor without its punctuation", "## The web module's sine\n[s](#the-web-modules-sine)", 0),
            ("another site", "[w](https://example.org/nowhere)", 0),
            ("a link in code", "`[x](nowhere.md)`\n```\n[y](nowhere.md)\n```", 0),
            ("a file that is not there", "[x](nowhere.md)", 1),
            ("a picture that is not there", "![x](nowhere.png)", 1),
            ("a heading that is not there", "[s](song-language.md#nowhere)", 1),
            ("a heading of the page that is not there", "# Head\n[h](#nowhere)", 1),
            ("out of the repository", "[x](../../../etc/passwd)", 1),
            ("an anchor in a picture", "[x](web-page.png#top)", 1),
            ("a file named in code", "`tests/docs/links_test.py`, `web/`, `src/face/wave`", 0),
            ("a file named in code that is not there", "`tests/nowhere_test.cpp`", 1),
            ("a file named in a code block", "```\ntests/nowhere_test.cpp\n```", 0),
        ]
        self.assert_faults(cases, problems_of_markdown, self.page)

    def test_names_of_a_manual_page(self):
        page = self.source / "docs" / "man" / "a-page.1.scd"
        cases = [
            ("a page of ours", "*wave-export*(1)", 0),
            ("no page at all", "*no-such-page-anywhere*(1)", 1),
            ("an installed page of the documentation", "_@CMAKE_INSTALL_FULL_DOCDIR@/docs/export.md_", 0),
            ("a page that is not installed", "_@CMAKE_INSTALL_FULL_DOCDIR@/docs/nowhere.md_", 1),
            ("a song that is not there", "_@CMAKE_INSTALL_FULL_DATADIR@/wave/songs/_\n\tSongs: _nowhere.toml_.\n", 1),
        ]
        self.assert_faults(cases, problems_of_manual_page, page)

    def assert_faults(self, cases, problems_of, page):
        """Each case is (what it is, the text of `page`, how many faults the
        check must find in it)."""
        for what, text, faults in cases:
            with self.subTest(what):
                self.assertEqual(len(problems_of(page, text, self.source)), faults, text)


class EveryLinkLeadsSomewhere(unittest.TestCase):
    def check(self, paths, problems_of):
        problems = []
        for path in paths:
            problems += problems_of(path, path.read_text(), SOURCE)
        self.assertEqual(problems, [], "\n" + "\n".join(problems))

    def test_the_readme_and_the_pages(self):
        self.check(markdown_documents(SOURCE), problems_of_markdown)

    def test_the_manual_pages(self):
        self.check(sorted((SOURCE / "docs" / "man").glob("*.scd")), problems_of_manual_page)

    def test_the_web_page(self):
        pages = sorted(page for page in (SOURCE / "web").rglob("*.html") if "node_modules" not in page.parts)
        self.assertNotEqual(pages, [], "the web page is found")
        self.check(pages, problems_of_web_page)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--source", required=True)
    known, rest = parser.parse_known_args()
    SOURCE = Path(known.source).resolve()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
