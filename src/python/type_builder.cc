// Class building for MT940 and Transaction, the panic exception and the error
// for an instance that its constructor did not make.
#include "python/type_builder.hpp"

#include <utility>

#include "python/py_ref.hpp"

namespace vardel::python {
namespace {

// The panic exception: one reference, kept with the module record until the
// main interpreter is finalized (take_panic_type).
PyObject* g_panic_type = nullptr;

}  // namespace

PyObject* raise_unfinished_class(const char* class_name) {
  PyErr_Format(PyExc_RuntimeError, "An error occurred while initializing class %s", class_name);
  return nullptr;
}

PyObject* build_type_once(PyObject** cell, PyType_Spec* spec, const char* class_name) {
  if (*cell != nullptr) return *cell;
  // The class is built immutable and made mutable once finished: a class
  // whose build failed keeps the flag, so Python code that finds it cannot
  // give it a __new__ of its own, which would reach object.__new__ and
  // through it the missing allocator. Its constructor slot, if set, refuses
  // every call (raise_unfinished_class). CPython sets the flags first of all,
  // before anything of the build can fail.
  const unsigned int flags = spec->flags;
  spec->flags = flags | Py_TPFLAGS_IMMUTABLETYPE;
  PyObject* type = PyType_FromSpec(spec);
  spec->flags = flags;
  if (type == nullptr) {
    // Re-raise as RuntimeError and chain the interpreter's error as the cause
    // (and context), as `raise RuntimeError(...) from err` would.
    PyObject* cause_type = nullptr;
    PyObject* cause = nullptr;
    PyObject* cause_tb = nullptr;
    PyErr_Fetch(&cause_type, &cause, &cause_tb);
    // The unfinished class sits in a reference cycle (its MRO and its dict
    // point back at it) until the next collection, reachable meanwhile
    // through gc.get_objects(). A collection now frees it, unless the program
    // disabled the collector, one is already running (the import runs inside
    // a finalizer) or Python code holds the class (a gc callback).
    PyGC_Collect();
    PyErr_Clear();  // the collector reports its own failures as unraisable; none is ours
    PyErr_NormalizeException(&cause_type, &cause, &cause_tb);
    if (cause_tb != nullptr && cause != nullptr) PyException_SetTraceback(cause, cause_tb);
    Py_XDECREF(cause_type);
    Py_XDECREF(cause_tb);
    raise_unfinished_class(class_name);
    PyObject* err_type = nullptr;
    PyObject* err = nullptr;
    PyObject* err_tb = nullptr;
    PyErr_Fetch(&err_type, &err, &err_tb);
    PyErr_NormalizeException(&err_type, &err, &err_tb);
    if (err != nullptr && cause != nullptr) {
      Py_INCREF(cause);
      PyException_SetContext(err, cause);  // steals
      PyException_SetCause(err, cause);    // steals
    } else {
      Py_XDECREF(cause);
    }
    PyErr_Restore(err_type, err, err_tb);
    return nullptr;
  }
  auto* finished = reinterpret_cast<PyTypeObject*>(type);
  finished->tp_flags &= ~Py_TPFLAGS_IMMUTABLETYPE;
  PyType_Modified(finished);
  if (*cell != nullptr) {
    // Built meanwhile by another initialisation: the first stored wins.
    Py_DECREF(type);
    return *cell;
  }
  *cell = type;  // the cell's reference, kept until the module record lets it go
  return type;
}

PyObject* raise_panic(std::string_view message) {
  if (g_panic_type == nullptr) {
    PyObject* created = PyErr_NewExceptionWithDoc(
        "vardel.PanicException",
        "A broken internal invariant of vardel; never caused by bad input.",
        PyExc_BaseException, nullptr);
    if (created == nullptr) return nullptr;
    if (g_panic_type == nullptr) {
      g_panic_type = created;
    } else {
      Py_DECREF(created);
    }
  }
  PyObject* text = new_str(message);
  if (text == nullptr) return nullptr;
  PyErr_Restore(Py_NewRef(g_panic_type), text, nullptr);
  return nullptr;
}

PyObject* take_panic_type() { return std::exchange(g_panic_type, nullptr); }

PyObject* raise_not_constructed(const char* class_name) {
  PyErr_Format(PyExc_TypeError, "%s object was not made by its constructor", class_name);
  return nullptr;
}

}  // namespace vardel::python
