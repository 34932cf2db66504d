#!/usr/bin/env python3
"""Writes the package's Debian changelog from the releases in Nolby's software-centre metadata,
so the release history is kept in one place.

Usage: changelog.py METAINFO CONTROL   (the changelog goes to standard output)

Each release (newest first, as the metadata lists them) becomes one entry: its paragraphs as
items, a list's items under the paragraph before it, signed by the control file's Maintainer
on the release's date (midnight UTC, so the same metadata always makes the same changelog).
"""
import datetime
import email.utils
import sys
import textwrap
import xml.etree.ElementTree as ET


def fail(message):
    sys.exit(f"changelog.py: {message}")


def maintainer(control_path):
    with open(control_path, encoding="utf-8") as control:
        for line in control:
            if line.startswith("Maintainer:"):
                return line.split(":", 1)[1].strip()
    fail(f"{control_path} names no Maintainer")


def words(element):
    return " ".join("".join(element.itertext()).split())


def items(release):
    """(indent, text) for each paragraph and list item of the release's description."""
    description = release.find("description")
    if description is None:
        return [("  * ", f"Release {release.get('version')}.")]
    out = []
    for child in description:
        if child.tag == "p":
            out.append(("  * ", words(child)))
        elif child.tag in ("ul", "ol"):
            out.extend(("    - ", words(li)) for li in child.findall("li"))
    return out


def entry(release, signer):
    version, date = release.get("version"), release.get("date")
    if not version or not date:
        fail("every release needs a version and a date")
    try:
        day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        fail(f"release {version}: the date {date!r} is not YYYY-MM-DD")
    lines = [f"nolby ({version}) unstable; urgency=medium", ""]
    for indent, text in items(release):
        lines += textwrap.wrap(text, 78, initial_indent=indent, subsequent_indent=" " * len(indent))
    lines += ["", f" -- {signer}  {email.utils.format_datetime(day)}"]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 3:
        fail("usage: changelog.py METAINFO CONTROL")
    releases = ET.parse(sys.argv[1]).getroot().findall("releases/release")
    if not releases:
        fail(f"{sys.argv[1]} lists no release")
    signer = maintainer(sys.argv[2])
    sys.stdout.write("\n".join(entry(release, signer) for release in releases))


if __name__ == "__main__":
    main()
