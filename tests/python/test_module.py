"""The module object and the two class objects as Python code sees them; which
interpreter holds vardel, and failed imports, are in test_lifecycle.py."""

import importlib
import inspect
import json
import sys
from unittest import mock

import pytest

import vardel
from conftest import run_script

MT940_DESCRIPTION = (
    "A parsed MT940 bank statement.\n"
    "\n"
    "Constructed from raw MT940 text. Stores all parsed data in native\n"
    "memory. Supports inspection and export to JSON, CSV, and\n"
    "camt.053 XML without re-parsing."
)

MT940_ATTRIBUTES = ["account", "currency", "opening_balance", "closing_balance",
                    "resolver_used", "transactions"]
MT940_METHODS = ["to_json", "to_csv", "to_camt053"]
TRANSACTION_PROPERTIES = [
    "value_date", "entry_date", "debit_credit", "amount", "is_credit", "is_debit",
    "is_reversal", "transaction_type", "customer_reference", "bank_reference", "details",
    "structured_details", "counterparty", "counter_iban", "purpose",
]


def test_module_contents():
    assert vardel.__name__ == "vardel"
    assert vardel.__doc__ == ""
    assert vardel.__all__ == ["MT940", "Transaction"]
    assert type(vardel.__all__) is list
    public = sorted(n for n in vars(vardel) if not n.startswith("__"))
    assert public == ["MT940", "Transaction"]


def test_reimport_gives_same_module_and_classes():
    mt940, transaction = vardel.MT940, vardel.Transaction
    saved = sys.modules.pop("vardel")
    try:
        again = importlib.import_module("vardel")
        assert again is saved
        assert again.MT940 is mt940 and again.Transaction is transaction
        assert again.__all__ == ["MT940", "Transaction"]
    finally:
        sys.modules["vardel"] = saved


@pytest.mark.parametrize("cls, name", [
    pytest.param(vardel.MT940, "MT940", id="MT940"),
    pytest.param(vardel.Transaction, "Transaction", id="Transaction"),
])
def test_class_names(cls, name):
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__module__ == "builtins"
    assert cls.__bases__ == (object,)
    assert repr(cls) == f"<class 'builtins.{name}'>"
    assert "__dict__" not in dir(cls)
    assert "__weakref__" not in dir(cls)


def test_mt940_docs_and_signature():
    assert vardel.MT940.__doc__ == MT940_DESCRIPTION
    assert vardel.MT940.__text_signature__ == "(text, resolver=None)"
    params = inspect.signature(vardel.MT940).parameters
    assert list(params) == ["text", "resolver"]
    assert params["text"].default is inspect.Parameter.empty
    assert params["resolver"].default is None


def test_transaction_docs():
    assert vardel.Transaction.__doc__ == "A parsed MT940 transaction exposed to Python."
    assert vardel.Transaction.__text_signature__ is None


def test_mt940_attribute_table():
    names = [n for n in vars(vardel.MT940) if n in MT940_ATTRIBUTES + MT940_METHODS]
    assert sorted(names) == sorted(MT940_ATTRIBUTES + MT940_METHODS)
    assert [n for n in names if n in MT940_METHODS] == MT940_METHODS
    for name in MT940_ATTRIBUTES:
        prop = vars(vardel.MT940)[name]
        assert type(prop).__name__ == "getset_descriptor", name
        assert prop.__doc__ == "", name
    for name in MT940_METHODS:
        method = vars(vardel.MT940)[name]
        assert type(method).__name__ == "method_descriptor", name
        assert method.__doc__ is None, name
        assert method.__text_signature__ == "($self)", name


def test_transaction_attribute_table():
    attrs = vars(vardel.Transaction)
    for name in TRANSACTION_PROPERTIES:
        assert type(attrs[name]).__name__ == "getset_descriptor", name
        assert attrs[name].__doc__ == "", name
    method = attrs["signed_amount"]
    assert type(method).__name__ == "method_descriptor"
    assert method.__doc__ is None
    assert method.__text_signature__ == "($self)"
    assert "__len__" not in attrs


def test_mt940_has_length_and_transaction_has_not(mixed):
    assert "__len__" in vars(vardel.MT940)
    with pytest.raises(TypeError):
        len(mixed.transactions[0])


@pytest.mark.parametrize("args, kwargs", [
    pytest.param((), {}, id="no-arguments"),
    pytest.param(("x",), {}, id="positional"),
    pytest.param((), {"text": "x"}, id="keyword"),
    pytest.param((1, 2, 3), {"a": None}, id="many"),
])
def test_transaction_has_no_constructor(args, kwargs):
    for _ in range(2):
        with pytest.raises(TypeError) as info:
            vardel.Transaction(*args, **kwargs)
        assert str(info.value) == "No constructor defined for Transaction"
        assert info.type is TypeError


@pytest.mark.parametrize("cls", [
    pytest.param(vardel.MT940, id="MT940"),
    pytest.param(vardel.Transaction, id="Transaction"),
])
def test_classes_cannot_be_subclassed(cls):
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})


def test_classes_stay_open_to_patching(mixed):
    with mock.patch.object(vardel.MT940, "to_json", return_value="patched"):
        assert mixed.to_json() == "patched"
    assert json.loads(mixed.to_json())


# Python code can replace a class's __new__, and once the replacement is a
# Python function, object.__new__ passes its safety check: it allocates a
# zeroed instance whose C++ data was never built. The script tries every entry
# of such an instance (argv: module directory, class name), then frees it.
UNMADE = """
import gc, json, sys
sys.path.insert(0, sys.argv[1])
import vardel
cls = getattr(vardel, sys.argv[2])
cls.__new__ = lambda cls, *args, **kwargs: None
cls.__new__ = object.__new__
obj = cls()
entries = {"len": lambda: len(obj), "bool": lambda: bool(obj)} if cls is vardel.MT940 else {}
for name, attr in vars(cls).items():
    kind = type(attr).__name__
    if kind == "getset_descriptor":
        entries[name] = lambda name=name: getattr(obj, name)
    elif kind == "method_descriptor":
        entries[name] = lambda name=name: getattr(obj, name)()
outcomes = {"repr": repr(obj).split(" at 0x")[0]}
for name, entry in entries.items():
    try:
        entry()
    except BaseException as err:
        outcomes[name] = [type(err).__name__, str(err)]
    else:
        outcomes[name] = "returned"
del obj
gc.collect()
print(json.dumps(outcomes))
"""


@pytest.mark.parametrize("name, entries", [
    pytest.param("MT940", ["len", "bool"] + MT940_ATTRIBUTES + MT940_METHODS, id="MT940"),
    pytest.param("Transaction", TRANSACTION_PROPERTIES + ["signed_amount"], id="Transaction"),
])
def test_instance_not_made_by_its_constructor_refuses_every_entry(name, entries):
    run = run_script(UNMADE, name)
    assert run.returncode == 0, run.stderr
    outcomes = json.loads(run.stdout)
    assert outcomes.pop("repr") == f"<builtins.{name} object"
    refusal = ["TypeError", f"{name} object was not made by its constructor"]
    assert outcomes == {entry: refusal for entry in entries}


def test_instances_refuse_attribute_changes(mixed):
    tx = mixed.transactions[0]
    for obj, prop in ((mixed, "account"), (tx, "amount"), (tx, "details")):
        before = getattr(obj, prop)
        with pytest.raises(AttributeError):
            setattr(obj, prop, "x")
        with pytest.raises(AttributeError):
            delattr(obj, prop)
        assert getattr(obj, prop) == before
        with pytest.raises(AttributeError):
            obj.brand_new_attribute = 1
        assert not hasattr(obj, "__dict__")


def test_instances_cannot_be_weakly_referenced(mixed):
    import weakref
    for obj in (mixed, mixed.transactions[0]):
        with pytest.raises(TypeError):
            weakref.ref(obj)


def test_default_representation_and_identity(mixed):
    assert repr(mixed).startswith("<builtins.MT940 object at 0x")
    tx = mixed.transactions[0]
    assert repr(tx).startswith("<builtins.Transaction object at 0x")
    other = mixed.transactions[0]
    assert tx != other and tx == tx
    assert hash(tx) != hash(other) or tx is other
