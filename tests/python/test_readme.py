"""The Python examples of the README run as written, and its mend of the most
common rejected line shapes does what the README says, cost included."""

import re

import pytest

import vardel
from conftest import REPO_ROOT, statement

BLOCKS = re.findall(r"```python\n(.*?)```", (REPO_ROOT / "README.md").read_text(), re.S)


@pytest.fixture
def readme(tmp_path, monkeypatch):
    """The names that the README's blocks define, run in order in a folder
    whose statement.sta is the bundled sample."""
    sample = (REPO_ROOT / "examples" / "sample.sta").read_bytes()
    (tmp_path / "statement.sta").write_bytes(sample)
    monkeypatch.chdir(tmp_path)
    namespace = {}
    for block in BLOCKS:
        exec(block, namespace)  # noqa: S102  (the README's own code)
    return namespace


def test_examples_run_on_the_sample(readme):
    assert len(BLOCKS) >= 2
    assert readme["s"].account == "DE89370400440532013000"
    assert readme["csv_text"].startswith("\ufeffStatement,")


TWO = statement(":61:240102D1,00NTRFA", ref="FIRST") + statement(":61:240103C2,00NTRFB",
                                                                 ref="SECOND")
# Block headers of a message (Knab's, and PostFinance's with a {3:} block) and a trailer.
HEADER = "{1:F01KNABNL2HAXXX0000000000}{2:I940KNABNL2HXXXXN3020}{4:"
HEADER3 = "{1:F01POFICHBEAXXX0000000000}{2:I940XXXXXXXXXXXXN}{3:{108:140407CH00000000}}{4:"
TRAILER = "{5:{MAC:00000000}{CHK:000000000000}}"


def between(framing, end="", text=TWO):
    """`text` with `framing` before its second :20: line and `end` after it."""
    return text.replace(":20:SECOND", framing + ":20:SECOND") + end


def exports(text):
    """The JSON and CSV of `text`, or the message it is rejected with."""
    try:
        s = vardel.MT940(text)
    except ValueError as e:
        return f"ValueError: {e}"
    return s.to_json(), s.to_csv()


@pytest.mark.parametrize("text", [
    pytest.param(TWO.replace(":20:SECOND", "-\n:20:SECOND") + "-\n", id="dash"),
    pytest.param(TWO.replace(":20:SECOND", "-}\n:20:SECOND") + "-}", id="dash-brace"),
    pytest.param(TWO.replace(":20:SECOND", "-\x03\n:20:SECOND") + "-\x03\n", id="dash-etx"),
    pytest.param("\x01\n" + TWO.replace(":20:SECOND", "-\x03\n\x01\n:20:SECOND") + "-\x03\n",
                 id="mbank-soh"),
    pytest.param(TWO.replace("\n", "\r"), id="cr-alone"),
    pytest.param(TWO.replace("\n", "\r\n").replace(":20:SECOND", "-\r\n:20:SECOND"),
                 id="crlf-dash"),
    pytest.param(between("-}{5:}\n", "-}{5:}\n"), id="trailer"),
    pytest.param(between(f"-}}{TRAILER}\n", f"-}}{TRAILER}"), id="trailer-with-checksum"),
    pytest.param(HEADER + "\n" + between(f"-}}{{5:}}{HEADER}\n", "-}{5:}\n"),
                 id="trailer-and-next-header-on-one-line"),
    pytest.param(between(f"-}}{{5:}}{HEADER}\n", "-}{5:}\n").replace("\n", "\r\n"),
                 id="crlf-trailer-and-next-header"),
    pytest.param(HEADER3 + "\n" + between(f"-}}\n{HEADER3}\n", "-}\n"), id="header-line"),
    pytest.param(between("-}\n{1:F01INGBNL2AXXXX00001}\n{2:I940INGBNL2AXXXN}\n{4:\n"),
                 id="header-block-per-line"),
    pytest.param(between(f"-}}\n{HEADER}"), id="header-before-tag"),
    pytest.param(between("-}\x03\n", "-}\x03\n"), id="dash-brace-etx"),
    pytest.param(f"\x01{HEADER3}\n" + between(f"-}}\x03\x01{HEADER3}\n", f"-}}{TRAILER}\x03"),
                 id="etx-soh-and-next-header-on-one-line"),
    pytest.param(between(" -\n", " -\n"), id="blank-dash"),
    pytest.param(between("-\n\x01"), id="soh-before-tag"),
    pytest.param(TWO + "-\n\x1a", id="sub-alone"),
    pytest.param(between("-\n\x1a"), id="sub-before-tag"),
    pytest.param(between("-}"), id="files-joined-without-line-feed"),
    pytest.param(TWO.replace(":28C:", ":28:"), id="colon-28"),
])
def test_mend_lets_the_common_rejected_shapes_through(readme, text):
    with pytest.raises(ValueError):
        vardel.MT940(text)
    mended = vardel.MT940(readme["mend"](text))
    assert mended.to_csv() == vardel.MT940(TWO).to_csv()
    assert mended.to_json() == vardel.MT940(TWO).to_json()


INFO = statement(":61:240102D1,00NTRFA", ref="FIRST", trailer=(":86:Notes",))
SECOND = statement(":61:240103C2,00NTRFB", ref="SECOND")


@pytest.mark.parametrize("text, expected", [
    pytest.param(HEADER + TWO, TWO, id="header-before-first-tag"),
    pytest.param("\x01" + TWO, TWO, id="soh-before-first-tag"),
    pytest.param(f"{INFO}-}}{{5:}}\n{HEADER}\n{SECOND}", INFO + SECOND,
                 id="trailer-and-header-after-statement-narrative"),
    pytest.param(f"{INFO}-}}{{5:}}{HEADER}{SECOND}", INFO + SECOND,
                 id="trailer-header-and-tag-after-statement-narrative"),
    pytest.param(INFO.replace(":86:Notes", f":86:Notes/-}}{HEADER}") + SECOND,
                 INFO.replace(":86:Notes", ":86:Notes/") + SECOND,
                 id="next-header-on-statement-narrative-line"),
])
def test_mend_recovers_what_framing_hides(readme, text, expected):
    # Unmended, the framing either fails the parse or goes into the values
    # (the first statement skipped, the statement's own narrative holding it).
    assert exports(text) != exports(expected)
    assert exports(readme["mend"](text)) == exports(expected)


@pytest.mark.parametrize("line, kept", [
    # A line that is an end-of-message line goes whole.
    pytest.param("-", "", id="dash"),
    pytest.param("-}", "", id="dash-brace"),
    pytest.param("-\x03", "", id="dash-etx"),
    pytest.param("\x01", "", id="soh"),
    pytest.param(" -", "", id="blank-dash"),
    pytest.param("-}\x03", "", id="dash-brace-etx"),
    pytest.param("-}{5:}", "", id="trailer"),
    pytest.param(HEADER, "", id="header"),
    pytest.param("\x1a", "", id="sub"),
    # What reads as framing is cut from the ends of a line.
    pytest.param("Order -}", "Order", id="dash-brace-at-end"),
    pytest.param("-} Order", "Order", id="dash-brace-at-start"),
    pytest.param("\x01Order\x03", "Order", id="soh-and-etx"),
    pytest.param("Order {5:}  ", "Order", id="trailer-and-blanks-at-end"),
])
def test_mend_cuts_what_reads_as_framing_from_a_narrative_line(readme, line, kept):
    text = statement(":61:240102D1,00NTRFA", ":86:Rent", line)
    assert vardel.MT940(text).transactions[0].details == "Rent" + line
    assert vardel.MT940(readme["mend"](text)).transactions[0].details == "Rent" + kept


@pytest.mark.parametrize("line", [
    pytest.param("-08-2014 Omschrijving", id="dash-then-date"),
    pytest.param("- item", id="dash-blank-text"),
    pytest.param("--", id="two-dashes"),
    pytest.param("- - - - -", id="spaced-dashes"),
    pytest.param("-XXX", id="dash-then-letters"),
    pytest.param("na s-", id="ends-with-dash"),
    pytest.param("Order -", id="ends-with-blank-dash"),
    pytest.param(" 10 1234 XXXX 131209CH98765432", id="leading-blank"),
    pytest.param("dit is een test      ", id="trailing-blanks"),
    pytest.param("      ", id="blanks-only"),
    pytest.param("Ref -}{5:} noted", id="framing-within-the-line"),
    pytest.param("a\x03b", id="etx-within-the-line"),
    pytest.param("Ref :28: 7", id="colon-28-within-the-line"),
    pytest.param("{9:not a block}", id="other-braces"),
])
def test_mend_keeps_a_narrative_line_that_is_text(readme, line):
    text = statement(":61:240102D1,00NTRFA", ":86:Rent", line)
    assert vardel.MT940(readme["mend"](text)).transactions[0].details == "Rent" + line
