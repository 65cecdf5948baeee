// The module object `vardel`: PyInit_vardel and the module record, which says
// which interpreter holds vardel and keeps what vardel built there.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "python/mt940.hpp"
#include "python/py_ref.hpp"
#include "python/transaction.hpp"
#include "python/type_builder.hpp"

namespace vardel::python {
namespace {

// The module definition as a fresh runtime first sees it.
PyModuleDef initial_module_def() {
  return PyModuleDef{
      .m_base = PyModuleDef_HEAD_INIT,
      .m_name = "vardel",
      .m_doc = "",
      .m_size = 0,
      .m_methods = nullptr,
      .m_slots = nullptr,
      .m_traverse = nullptr,
      .m_clear = nullptr,
      .m_free = nullptr,
  };
}

// vardel belongs to one interpreter: the first whose initialisation of it
// succeeds. The record, which keeps that interpreter's module, and the cells
// of both classes and of the panic exception, which keep what was built
// there, are kept until the main interpreter is finalized, whichever
// interpreter claimed vardel: the main interpreter's objects, and a
// sub-interpreter's also after that interpreter ends. Every other
// interpreter's import is refused with ImportError.
//
// Only two things let the claim go. A sub-interpreter's initialisation that
// fails releases what it built and its claim, so that it claims nothing; the
// main interpreter's keeps both, and its next import goes on from there. And
// when the main interpreter is finalized, the record forgets everything
// without touching the objects, whose interpreters are gone, so that a later
// Py_Initialize in the same process imports vardel afresh.
//
// The claim is taken and given back by sequentially consistent atomic
// operations. Every other field of the record, and the cells, are written
// only by the interpreter that holds the claim (which may have a lock of its
// own, where CPython lets such an interpreter load single-phase modules) and
// by forget_record once no interpreter is left; a failed initialisation gives
// the claim back last, once the cells are empty.
struct ModuleRecord {
  std::atomic<int64_t> interpreter_id{-1};  // the interpreter holding vardel; -1 for none
  PyObject* module = nullptr;  // one reference, set once its module is filled; null before
  bool forget_at_exit = false;  // whether forget_record is registered with Py_AtExit
  PyModuleDef def = initial_module_def();
};

ModuleRecord g_record;

// Empties the cells of both classes and of the panic exception, and hands
// their references (null for an empty cell) to the caller.
std::array<PyObject*, 3> take_cells() {
  return {take_mt940_type_object(), take_transaction_type_object(), take_panic_type()};
}

// Runs from Py_FinalizeEx once the main interpreter and every other are gone:
// the record drops its references without touching the objects, which belong
// to the runtime that ended, and the definition starts anew, as the next
// runtime expects of a definition it has never seen.
void forget_record() {
  g_record.module = nullptr;
  (void)take_cells();
  g_record.def = initial_module_def();
  g_record.forget_at_exit = false;
  g_record.interpreter_id.store(-1, std::memory_order_seq_cst);
}

// Lets go of what the failed initialisation of a sub-interpreter built there,
// and of its claim, which goes last, once the cells are empty. The error of
// the initialisation is kept.
void give_up_failed_initialisation() {
  PyObject* err_type = nullptr;
  PyObject* err = nullptr;
  PyObject* err_tb = nullptr;
  PyErr_Fetch(&err_type, &err, &err_tb);
  for (PyObject* built : take_cells()) Py_XDECREF(built);
  g_record.interpreter_id.store(-1, std::memory_order_seq_cst);
  PyErr_Restore(err_type, err, err_tb);
}

// Registers one class: builds it, appends its name to __all__ (creating the
// list when the module has none) and sets the module attribute. Returns
// false with the error set.
bool add_class(PyObject* module, PyObject* (*create)(), const char* name) {
  // A reference of our own: the calls below can run Python code.
  PyRef type = PyRef::borrow(create());
  if (!type) return false;
  PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    if (!all) return false;
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
  }
  PyRef name_str = PyRef::steal(PyUnicode_FromString(name));
  if (!name_str) return false;
  if (PyList_Append(all.get(), name_str.get()) < 0) return false;
  return PyObject_SetAttr(module, name_str.get(), type.get()) == 0;
}

// Fills a new module object; MT940 always before Transaction.
bool init_module(PyObject* module) {
  return add_class(module, &create_mt940_type_object, "MT940") &&
         add_class(module, &create_transaction_type_object, "Transaction");
}

// Builds, fills and records the module of the interpreter that holds the
// claim. A new reference, or null with the error set.
PyObject* build_module() {
  PyRef module = PyRef::steal(PyModule_Create2(&g_record.def, 1013));
  if (!module || !init_module(module.get())) return nullptr;
  if (g_record.module == nullptr) g_record.module = module.release();
  return Py_NewRef(g_record.module);
}

PyObject* init_vardel() {
  PyInterpreterState* interp = PyInterpreterState_Get();
#ifdef Py_RTFLAGS_MULTI_INTERP_EXTENSIONS
  // CPython 3.12 refuses a single-phase module in an interpreter that allows
  // only multi-phase ones (an isolated sub-interpreter, with a lock of its
  // own) only after PyInit_vardel returned. Refusing here, with the
  // interpreter's own error, keeps such an interpreter from claiming vardel
  // meanwhile. 3.13 runs a single-phase module's initialisation in the main
  // interpreter whatever interpreter imports it, and declares the flag only
  // in its internal headers; 3.11 has no such interpreters.
  if (_PyInterpreterState_HasFeature(interp, Py_RTFLAGS_MULTI_INTERP_EXTENSIONS)) {
    PyErr_SetString(PyExc_ImportError,
                    "module vardel does not support loading in subinterpreters");
    return nullptr;
  }
#endif
  const int64_t id = PyInterpreterState_GetID(interp);
  if (id == -1) return nullptr;
  int64_t expected = -1;
  if (!g_record.interpreter_id.compare_exchange_strong(expected, id,
                                                       std::memory_order_seq_cst) &&
      expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "vardel does not support sub-interpreters: it was already initialised "
                    "in another interpreter of this process");
    return nullptr;
  }
  if (g_record.module != nullptr) return Py_NewRef(g_record.module);

  if (!g_record.forget_at_exit) {
    if (Py_AtExit(&forget_record) < 0) {
      g_record.interpreter_id.store(-1, std::memory_order_seq_cst);
      PyErr_SetString(PyExc_ImportError,
                      "vardel cannot be initialised: the interpreter's table of exit "
                      "functions (Py_AtExit) is full");
      return nullptr;
    }
    g_record.forget_at_exit = true;
  }
  PyObject* module = build_module();
  // Unless an initialisation that the failed one ran into (through Python
  // code that a collection ran) succeeded meanwhile.
  if (module == nullptr && g_record.module == nullptr && interp != PyInterpreterState_Main()) {
    give_up_failed_initialisation();
  }
  return module;
}

}  // namespace
}  // namespace vardel::python

PyMODINIT_FUNC PyInit_vardel() {
  return vardel::python::guard_entry([] { return vardel::python::init_vardel(); });
}
