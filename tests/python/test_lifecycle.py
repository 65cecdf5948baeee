"""Which interpreter holds vardel, and what a failed import leaves behind.

vardel belongs to the first interpreter whose initialisation of it succeeds,
until the main interpreter is finalized; every other interpreter's import is
refused with ImportError. An isolated sub-interpreter (CPython 3.12 and later)
is refused before it can claim anything, and a sub-interpreter whose
initialisation fails claims nothing. Each test runs in a new process (or in
forked children of one), since a process has one vardel.
"""

import inspect
import json
import os
import sys
import textwrap

import pytest

import vardel
from conftest import run_script


def _subinterpreter_runner():
    """run(script, legacy): runs `script` in a new sub-interpreter, of the legacy
    configuration (shared GIL, single-phase modules allowed) or the isolated
    one; fails when the script raises. None where this interpreter has no
    module for that."""
    try:
        import _interpreters  # 3.13 and later
    except ImportError:
        pass
    else:
        def run(script, legacy):
            interp = _interpreters.create("legacy" if legacy else "isolated")
            try:
                failure = _interpreters.run_string(interp, script)
            finally:
                _interpreters.destroy(interp)
            assert failure is None, failure.formatted
        return run
    try:
        import _xxsubinterpreters  # 3.11 and 3.12
    except ImportError:
        return None

    def run(script, legacy):
        interp = _xxsubinterpreters.create(isolated=not legacy)
        try:
            _xxsubinterpreters.run_string(interp, script)
        finally:
            _xxsubinterpreters.destroy(interp)
    return run


needs_subinterpreters = pytest.mark.skipif(_subinterpreter_runner() is None,
                                           reason="no sub-interpreter module in this interpreter")
needs_testcapi = pytest.mark.skipif(
    run_script("import _testcapi").returncode != 0, reason="no _testcapi in this interpreter")

# The tests of what a sub-interpreter's failed initialisation leaves: they
# fail allocations there, with _testcapi. From 3.13 a sub-interpreter's import
# runs vardel's initialisation in the main interpreter.
def sub_interpreter_initialises(test):
    return needs_subinterpreters(needs_testcapi(pytest.mark.skipif(
        sys.version_info >= (3, 13),
        reason="from 3.13 a sub-interpreter's import initialises vardel in the main "
               "interpreter first")(test)))


# The runner, then `script`, as one script for run_script.
def with_runner(script):
    return textwrap.dedent(inspect.getsource(_subinterpreter_runner)) + textwrap.dedent(script)


REFUSAL = ("vardel does not support sub-interpreters: it was already initialised in another "
           "interpreter of this process")
# An isolated interpreter's refusal of a single-phase module, CPython's words.
ISOLATED_REFUSAL = "module vardel does not support loading in subinterpreters"
# Parses a statement with the vardel of the running interpreter: its account.
PARSE = """vardel.MT940("\\n".join([":20:X", ":25:A", ":28C:1", ":60F:C240101EUR1,00",
                                  ":62F:C240101EUR1,00"])).account"""


@needs_subinterpreters
@pytest.mark.parametrize("legacy", [True, False], ids=["legacy", "isolated"])
def test_second_interpreter_is_refused(legacy, tmp_path):
    module_dir = os.path.dirname(vardel.__file__)
    outcomes = tmp_path / "outcomes.json"
    script = textwrap.dedent(f"""
        import json, sys
        sys.path.insert(0, {module_dir!r})
        outcomes = []
        for _ in range(2):
            try:
                import vardel
            except Exception as err:
                outcomes.append([type(err).__name__, str(err)])
            else:
                outcomes.append(["imported", ""])
        with open({str(outcomes)!r}, "w") as out:
            json.dump(outcomes, out)
    """)
    _subinterpreter_runner()(script, legacy)
    got = json.loads(outcomes.read_text())
    # Every attempt is an ImportError. An isolated sub-interpreter (3.12 and
    # later) is refused a single-phase module with CPython's own message;
    # elsewhere vardel's own refusal is reached.
    assert [kind for kind, _ in got] == ["ImportError", "ImportError"], got
    if legacy or sys.version_info < (3, 12):
        assert [message for _, message in got] == [REFUSAL, REFUSAL]
    else:
        assert [message for _, message in got] == [ISOLATED_REFUSAL] * 2
    # The first interpreter keeps its working module.
    assert vardel.MT940("\n".join([":20:X", ":25:A", ":28C:1", ":60F:C240101EUR1,00",
                                   ":62F:C240101EUR1,00"])).account == "A"

# What the main interpreter's import gives, printed: vardel's refusal, or the
# account of a parsed statement.
MAIN_IMPORT = f"""
sys.path.insert(0, sys.argv[1])
try:
    import vardel
except ImportError as err:
    print("ImportError:", err)
else:
    print({PARSE})
"""


# A sub-interpreter imports vardel first, in a new process, and is destroyed;
# then the main interpreter imports it. A successful import (a legacy
# sub-interpreter's; an isolated one's on 3.11) keeps vardel for its
# interpreter for the life of the process, so the main interpreter is refused.
# A refused import (an isolated sub-interpreter refuses a single-phase module
# from 3.12) leaves vardel to the main interpreter. (3.13 runs a single-phase
# module's first initialisation in the main interpreter, so that one holds
# vardel from the start.) `then` runs in the sub-interpreter after its import:
# dropping the module, in a cycle or without its __file__, changes nothing.
@needs_subinterpreters
@pytest.mark.parametrize("legacy, then", [
    pytest.param(True, "", id="legacy"),
    pytest.param(False, "", id="isolated"),
    pytest.param(True, "vardel.me = vardel", id="legacy-module-in-a-cycle"),
    pytest.param(True, "del vardel.__file__", id="legacy-module-without-file"),
])
def test_main_interpreter_after_a_sub_interpreter_imported_first(legacy, then, tmp_path):
    outcome = tmp_path / "outcome.json"
    first = textwrap.dedent(f"""
        import gc, json, sys
        sys.path.insert(0, {os.path.dirname(vardel.__file__)!r})
        try:
            import vardel
        except Exception as err:
            outcome = [type(err).__name__, str(err)]
        else:
            outcome = ["imported", ""]
            {then}
            del sys.modules["vardel"], vardel
            gc.collect()
        with open({str(outcome)!r}, "w") as out:
            json.dump(outcome, out)
    """)
    run = run_script(with_runner(f"""
        import sys
        _subinterpreter_runner()({first!r}, legacy={legacy!r})
    """) + MAIN_IMPORT)
    got = json.loads(outcome.read_text())
    # Where the sub-interpreter's import succeeds: a legacy one before 3.13,
    # an isolated one on 3.11, which has no isolation of extension modules.
    assert (got[0] == "imported") == (sys.version_info < ((3, 13) if legacy else (3, 12))), got
    if got[0] == "imported":
        assert (run.returncode, run.stdout, run.stderr) == (0, f"ImportError: {REFUSAL}\n", "")
    else:
        assert got[0] == "ImportError", got
        assert (run.returncode, run.stdout, run.stderr) == (0, "A\n", "")


# Isolated sub-interpreters, each with a lock of its own, try to import vardel
# over and over in threads while the main interpreter imports it, in each of
# many forked processes. Every isolated import is refused, and none of them
# may hold vardel meanwhile: the main interpreter's import always succeeds.
ISOLATED_IN_THREADS = """
import json, os, sys, threading
try:
    import _interpreters as interpreters

    def new_isolated():
        return interpreters.create("isolated")
except ImportError:
    import _xxsubinterpreters as interpreters

    def new_isolated():
        return interpreters.create(isolated=True)

MODULE_DIR = sys.argv[1]
SCRIPT = f'''
import sys
sys.path.insert(0, {MODULE_DIR!r})
for _ in range(30):
    try:
        import vardel
    except ImportError as err:
        assert str(err) == "module vardel does not support loading in subinterpreters", err
    else:
        raise AssertionError("an isolated interpreter imported vardel")
'''


def one_process():
    failures = []
    started = threading.Barrier(5)

    def imports():
        interp = new_isolated()
        try:
            started.wait()
            failure = interpreters.run_string(interp, SCRIPT)
            if failure is not None:  # 3.13 returns it, 3.12 raises it
                failures.append(str(failure))
        except Exception as err:
            failures.append(f"{type(err).__name__}: {err}")
        finally:
            interpreters.destroy(interp)

    threads = [threading.Thread(target=imports) for _ in range(4)]
    for thread in threads:
        thread.start()
    started.wait()
    sys.path.insert(0, MODULE_DIR)
    try:
        import vardel
        outcome = "imported"
    except ImportError as err:
        outcome = str(err)
    for thread in threads:
        thread.join()
    return [outcome] + failures


outcomes = []
for _ in range(int(sys.argv[2])):
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        os.write(write_end, json.dumps(one_process()).encode())
        os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        told = pipe.read()
    code = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    outcome = json.loads(told) if told else ["died", code]
    if outcome != ["imported"]:
        outcomes.append(outcome)
print(json.dumps(outcomes))
"""


@pytest.mark.skipif(sys.version_info < (3, 12),
                    reason="no isolated sub-interpreters with a lock of their own before 3.12")
def test_isolated_imports_in_threads_never_refuse_the_main_interpreter():
    run = run_script(ISOLATED_IN_THREADS, "20", timeout=300)
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    assert json.loads(run.stdout) == []


# The machinery of the tests of a sub-interpreter's failed initialisation,
# prepended (after the runner) to each test's script (argv: module
# directory). sub_failed_import(n, before, after, then) forks a child in which
# a new legacy sub-interpreter runs `before`, then vardel's initialisation
# (_imp.create_dynamic, the import's loading step) with its n-th allocation
# failing (_testcapi), then `after`, which sets `result`. The child's main
# interpreter then returns then(error, result), where error is the
# initialisation's "Type: message" or None. Returns that value, or None when
# the child died in the sub-interpreter (3.13.0 may, out of memory).
SUB_FAILED_IMPORT = """
import glob, json, os, sys, tempfile
PATH = glob.glob(os.path.join(sys.argv[1], "vardel*.so"))[0]
SUB_SCRIPT = '''
import _imp, _testcapi, gc, importlib.util, json, types
spec = importlib.util.spec_from_file_location("vardel", {path!r})
{before}
_testcapi.set_nomemory({n}, {n} + 1)
try:
    _imp.create_dynamic(spec)
    error = None
except BaseException as err:
    error = f"{{type(err).__name__}}: {{err}}"
finally:
    _testcapi.remove_mem_hooks()
{after}
with open({out!r}, "w") as out:
    json.dump([error, result], out)
'''

def sub_failed_import(n, before, after, then):
    out = os.path.join(tempfile.mkdtemp(), "outcome.json")
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        os.dup2(os.open(os.devnull, os.O_WRONLY), 2)
        told = b""
        try:
            script = SUB_SCRIPT.format(path=PATH, n=n, out=out, before=before, after=after)
            _subinterpreter_runner()(script, legacy=True)
            with open(out) as f:
                told = json.dumps(then(*json.load(f))).encode()
        finally:
            os.write(write_end, told)
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        told = pipe.read()
    os.waitpid(pid, 0)
    return json.loads(told) if told else None
"""


# Every allocation of a sub-interpreter's initialisation of vardel fails in
# turn, each in a forked child, which then imports vardel in its main
# interpreter. The main interpreter is refused exactly when vardel's
# initialisation in the sub-interpreter returned its module (the record then
# keeps it): always when the import succeeded, and when CPython's loader failed
# after vardel's initialisation had returned, which vardel cannot see. An
# initialisation that fails releases its claim, and its error reaches the
# import, never a SystemError. Prints every position that breaks this as [n,
# sub-interpreter's error, module returned, main interpreter's outcome].
SUB_INTERPRETER_FAILED_IMPORT = """
REFUSAL = sys.argv[2]
RETURNED = '''result = any(isinstance(o, types.ModuleType) and o.__name__ == "vardel"
             for o in gc.get_objects())'''

def main_import(error, returned):
    sys.path.insert(0, sys.argv[1])
    try:
        import vardel
        main = vardel.MT940(
            ":20:X\\n:25:A\\n:28C:1\\n:60F:C240101EUR1,00\\n:62F:C240101EUR1,00").account
    except BaseException as err:
        main = f"{type(err).__name__}: {err}"
    return [error, returned, main]


wrong = []
successes = 0  # in a row: past the last allocation of the initialisation
n = 0
while successes < 30 and n < 1500:
    told = sub_failed_import(n, "", RETURNED, main_import)
    if told is not None:
        error, returned, main = told
        refused = main == "ImportError: " + REFUSAL
        if (refused != (error is None or returned) or (not refused and main != "A")
                or "SystemError" in str(error)):
            wrong.append([n, error, returned, main])
        successes = successes + 1 if error is None else 0
    n += 1
print(json.dumps({"positions": n, "wrong": wrong}))
"""


@sub_interpreter_initialises
def test_main_interpreter_after_a_sub_interpreter_import_failed_anywhere():
    script = with_runner(SUB_FAILED_IMPORT + SUB_INTERPRETER_FAILED_IMPORT)
    run = run_script(script, REFUSAL, timeout=600)
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    got = json.loads(run.stdout)
    assert got["wrong"] == [], got
    assert got["positions"] > 100


# A finalizer that the collection inside a failed build runs, in a
# sub-interpreter, makes an MT940 object while the MT940 class is still
# recorded; the failed initialisation then lets go of that class. The
# object's transactions must be refused rather than build a Transaction class
# into the record, which the next interpreter would be handed. Prints the
# outcomes of .transactions at the failing allocations where the finalizer
# made an object.
SUB_INTERPRETER_OBJECT = """
MAKES_OBJECT = '''
TEXT = ":20:X\\\\n:25:A\\\\n:28C:1\\\\n:60F:C240101EUR1,00\\\\n:61:240102C2,50NTRFX\\\\n:62F:C240102EUR3,50"
made = []
class InCycle:
    def __del__(self):
        for o in gc.get_objects():
            if isinstance(o, type) and o.__name__ == "MT940":
                made.append(o(TEXT))
cycle = InCycle()
cycle.me = cycle
del cycle
'''
TRANSACTIONS = '''
result = None
if made and error is not None:
    try:
        result = "returned " + type(made[0].transactions[0]).__name__
    except Exception as err:
        result = f"{type(err).__name__}: {err}"
'''

outcomes = []
after_transaction = False
for n in range(1000):
    told = sub_failed_import(n, MAKES_OBJECT, TRANSACTIONS, lambda *told: told)
    if told is None:
        continue
    error, outcome = told
    if outcome is not None:
        outcomes.append(outcome)
    after_transaction |= error == "RuntimeError: An error occurred while initializing class Transaction"
    if error is None and after_transaction:
        break
print(json.dumps(sorted(set(outcomes))))
"""


@sub_interpreter_initialises
def test_object_of_a_failed_sub_interpreter_import_builds_no_class():
    run = run_script(with_runner(SUB_FAILED_IMPORT + SUB_INTERPRETER_OBJECT), timeout=600)
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    assert json.loads(run.stdout) == [
        "RuntimeError: An error occurred while initializing class Transaction"]


# The machinery of the tests of a failed import, prepended to each test's
# script (argv: module directory). failed_import(n, wanted, then) forks a
# child whose import makes its n-th allocation fail (_testcapi) and returns
# the import's error text (None when the import succeeded, DIED when the child
# died before it returned) and the child's exit status. When the error is one
# of `wanted`, the child then runs then(), which may print, and ends with 1
# (the traceback printed) when that raises. With during_collection, the
# import runs in a finalizer that a garbage collection calls. A child's error
# output is silenced until then(): some CPython versions (3.13.0) crash
# themselves on a failed allocation elsewhere in the import, and such a child
# is passed over. each_failed_import(wanted, then, during_collection) runs
# failed_import for every n, up to the first import that succeeds after the
# build of Transaction failed, and exits with a message when a child whose
# error is wanted ended badly.
FAILED_IMPORT = """
import _imp, _testcapi, gc, glob, importlib.util, os, sys, traceback
path = glob.glob(os.path.join(sys.argv[1], "vardel*.so"))[0]
spec = importlib.util.spec_from_file_location("vardel", path)
TEXT = "\\n".join([":20:X", ":25:A", ":28C:1", ":60F:C240101EUR1,00",
                  ":61:240102C2,50NTRFX", ":62F:C240102EUR3,50"])
DIED = "died before its import returned"

def class_failure(name):
    return f"An error occurred while initializing class {name}"

class AnyError:
    def __contains__(self, error):
        return error is not None

def create(n):
    _testcapi.set_nomemory(n, n + 1)
    try:
        _imp.create_dynamic(spec)
        return None
    except BaseException as err:
        return str(err)
    finally:
        _testcapi.remove_mem_hooks()

def create_during_collection(n):
    errors = []
    class InCycle:
        def __del__(self):
            errors.append(create(n))
    cycle = InCycle()
    cycle.me = cycle
    del cycle
    gc.collect()
    return errors[0]

def attempt(n, told, wanted, during_collection):
    error = create_during_collection(n) if during_collection else create(n)
    os.write(told, b"-" if error is None else b"E" + error.encode())
    os.close(told)
    return error in wanted

def failed_import(n, wanted, then, during_collection=False):
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        stderr = os.dup(2)
        os.dup2(os.open(os.devnull, os.O_WRONLY), 2)
        code = 0
        try:
            if attempt(n, write_end, wanted, during_collection):
                os.dup2(stderr, 2)
                then()
        except BaseException:
            traceback.print_exc()
            code = 1
        os._exit(code)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        told = pipe.read()
    code = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    error = DIED if not told else None if told == b"-" else told[1:].decode()
    return error, code

def each_failed_import(wanted, then, during_collection=False):
    after_transaction = False
    for n in range(1000):
        error, code = failed_import(n, wanted, then, during_collection)
        if error in wanted and error != DIED and code != 0:
            sys.exit(f"allocation {n} ({error}): child ended with {code}")
        after_transaction |= error == class_failure("Transaction")
        if error is None and after_transaction:
            return
    sys.exit("the import never succeeded after the build of Transaction failed")
"""


# An import that runs out of memory while building Transaction, after MT940
# was built, fails; MT940 stays reachable through the garbage collector. Its
# transactions must then come back whole (the class built on demand), never
# through a missing class. Each n is tried until the build of Transaction is
# the one that fails.
@needs_testcapi
def test_transactions_after_an_import_that_failed_on_transaction():
    script = FAILED_IMPORT + textwrap.dedent("""
        def transactions():
            (mt940,) = [o for o in gc.get_objects()
                        if isinstance(o, type) and o.__name__ == "MT940"]
            (t,) = mt940(TEXT).transactions
            print(type(t).__name__, t.amount, flush=True)

        wanted = class_failure("Transaction")
        for n in range(1000):
            error, code = failed_import(n, {wanted}, transactions)
            if error == wanted:
                sys.exit(None if code == 0 else f"allocation {n}: child ended with {code}")
        sys.exit("the build of Transaction never failed")
    """)
    result = run_script(script)
    assert (result.returncode, result.stdout, result.stderr) == (0, "Transaction 2.5\n", "")


# The classes named MT940 or Transaction that the garbage collector finds
# after a failed import, each given a Python __new__ and called, as Python
# code can (the classes are mutable). A finished class makes an instance that
# its constructor did not make, which refuses every entry; a class whose
# build failed would reach object.__new__ without an allocator, a crash.
# Prints each class that a later successful import does not use, unfinished.
CALL_FOUND_CLASSES = """
def call_found_classes():
    found = [o for o in gc.get_objects()
             if isinstance(o, type) and o.__name__ in ("MT940", "Transaction")]
    for cls in found:
        cls.__new__ = lambda cls, *args, **kwargs: None
        cls.__new__ = object.__new__
        try:
            cls()
        except Exception:
            pass
    finished = _imp.create_dynamic(spec)
    for cls in found:
        if cls is not finished.MT940 and cls is not finished.Transaction:
            print(f"unfinished {cls.__name__}", flush=True)

each_failed_import(AnyError(), call_found_classes)
"""


# A failed build of a class leaves no unfinished class behind: at every
# failing allocation of the import, every class found afterwards is one that
# a successful import then uses, and calling it through object.__new__ does
# not crash.
@needs_testcapi
def test_no_unfinished_class_outlives_a_failed_import():
    result = run_script(FAILED_IMPORT + CALL_FOUND_CLASSES, timeout=600)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


# Inside a finalizer that a collection runs, no collection can free the class
# that a failed build began: it stays reachable through the garbage collector
# until the next one, with vardel's constructor slot but no allocator yet. It
# stays immutable, so that it cannot be given a __new__ that reaches the
# missing allocator, and called in any way it must raise the error of its
# build. Every allocation of the import is failed in turn, up to the first
# import that succeeds after the build of Transaction (argv[2]: the call's
# arguments and keywords, as source). The classes found that a successful
# import then uses are the finished ones, passed over.
CALL_HALF_BUILT = """
ARGS, KWARGS = eval(sys.argv[2])

def call_half_built():
    found = [o for o in gc.get_objects()
             if isinstance(o, type) and o.__name__ in ("MT940", "Transaction")]
    outcomes = []
    for cls in found:
        try:
            cls.__new__ = lambda cls, *args, **kwargs: None
            cls.__new__ = object.__new__
            kind = "patched"
        except TypeError:
            kind = "immutable"
        try:
            cls(*ARGS, **KWARGS)
        except Exception as err:
            outcomes.append((cls, f"{kind}; {type(err).__name__}: {err}"))
        else:
            outcomes.append((cls, f"{kind}; returned"))
    finished = _imp.create_dynamic(spec)
    for cls, outcome in outcomes:
        if cls is not finished.MT940 and cls is not finished.Transaction:
            print(f"{cls.__name__}: {outcome}", flush=True)

each_failed_import({class_failure("MT940"), class_failure("Transaction")}, call_half_built,
                   during_collection=True)
"""


@needs_testcapi
@pytest.mark.parametrize("call", [
    pytest.param("(), {}", id="no-argument"),
    pytest.param("(TEXT,), {}", id="text"),
    pytest.param("(), {'text': TEXT, 'resolver': 'gvc'}", id="keywords"),
    pytest.param("(b'x', 1, None), {'bogus': 1}", id="junk"),
])
def test_half_built_class_of_an_import_in_a_finalizer_raises(call):
    result = run_script(FAILED_IMPORT + CALL_HALF_BUILT, call)
    assert (result.returncode, result.stderr) == (0, "")
    refusals = {f"{name}: immutable; RuntimeError: An error occurred while initializing class "
                f"{name}" for name in ("MT940", "Transaction")}
    outcomes = set(result.stdout.splitlines())
    assert outcomes and outcomes <= refusals, outcomes
