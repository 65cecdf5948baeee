"""A program that embeds Python can initialise and finalize the interpreter
several times, importing vardel each time: every round gets a working module.

vardel's module and classes outlive a finalization in the process (the
extension stays loaded, CPython calls PyInit_vardel again on the next import),
so a round after the first must not be handed what the finalized interpreter
left behind. embed_rounds.c runs three rounds in one process; it is compiled
against the embedding library of the interpreter that runs these tests.
"""

from __future__ import annotations

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

import pytest

import vardel

SOURCE = pathlib.Path(__file__).with_name("embed_rounds.c")

# What each round of embed_rounds prints for the statement it holds.
ROUND_OUTPUT = """\
DE89370400440532013000 EUR 100.0 88.16 2
('2024-01-02', 'D', -12.34, 'INV-1', 'Rent')
('2024-01-03', 'C', 0.5, 'REF-2', '')
"""


def embedding_flags() -> tuple[list[str] | None, str]:
    """The compiler arguments that build a program embedding this interpreter,
    else None and why it cannot be built. A shared libpython is found at run
    time through an rpath; a static one is linked in whole, its symbols
    exported (LINKFORSHARED) for the extension modules the program loads."""
    var = sysconfig.get_config_var
    includes = dict.fromkeys(sysconfig.get_paths()[k] for k in ("include", "platinclude"))
    if not any(os.path.isfile(os.path.join(d, "Python.h")) for d in includes):
        return None, f"{sys.executable} has no Python.h (in {', '.join(includes)})"
    libdir = var("LIBDIR")
    if var("Py_ENABLE_SHARED"):
        library = os.path.join(libdir, var("LDLIBRARY"))
        link = [f"-L{libdir}", f"-lpython{var('VERSION')}{var('ABIFLAGS') or ''}",
                f"-Wl,-rpath,{libdir}"]
    else:
        archives = [os.path.join(d, var("LIBRARY")) for d in (var("LIBPL"), libdir)]
        library = next(filter(os.path.isfile, archives), archives[0])
        link = [library]
    if not os.path.isfile(library):
        return None, (f"{sys.executable} has no embedding library {library} "
                      "(Debian's comes with python3-dev)")
    flags = [f"-I{d}" for d in includes] + link
    for name in ("LIBS", "SYSLIBS", "LINKFORSHARED"):
        flags += (var(name) or "").split()
    return flags, ""


def test_every_round_of_an_embedding_program_parses_with_vardel(tmp_path):
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler (cc or gcc) on PATH")
    flags, reason = embedding_flags()
    if flags is None:
        pytest.skip(reason)
    program = str(tmp_path / "embed_rounds")
    build = subprocess.run([compiler, str(SOURCE), "-o", program, *flags],
                           capture_output=True, text=True, timeout=300)
    assert build.returncode == 0, build.stderr

    # The environment is kept: under the sanitizer run the program preloads
    # the same runtimes as the interpreter. The embedded interpreter finds its
    # standard library through the prefix libpython was built with.
    run = subprocess.run([program, os.path.dirname(vardel.__file__)],
                         capture_output=True, text=True, timeout=120)
    rounds = re.split(r"^round \d+\n", run.stdout, flags=re.MULTILINE)[1:]
    assert (run.returncode, rounds) == (0, [ROUND_OUTPUT] * 3), run.stderr
