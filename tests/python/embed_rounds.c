/* A program that embeds Python three times in a row in one process: each
 * round initialises the interpreter, imports vardel, parses a small statement,
 * prints what it read and finalizes. Every round must print the same.
 *
 *   embed_rounds [MODULE_DIR]
 *
 * MODULE_DIR, put first on sys.path, is the folder of the vardel module to
 * import; without it vardel is found the usual way (PYTHONPATH, site-packages).
 * Exits 0 when every round ran its script and finalized cleanly, else 1 after
 * saying on stderr which round failed (the script's traceback comes first). */

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdio.h>

#define ROUNDS 3

static const char script[] =
    "import vardel\n"
    "s = vardel.MT940(':20:EMBED\\n:25:DE89370400440532013000\\n:28C:1/1\\n'\n"
    "                 ':60F:C240101EUR100,00\\n'\n"
    "                 ':61:2401020102D12,34NTRFINV-1//B-1\\n:86:/NAME/Anna/REMI/Rent\\n'\n"
    "                 ':61:240103C0,50NMSCREF-2\\n'\n"
    "                 ':62F:C240131EUR88,16\\n')\n"
    "print(s.account, s.currency, s.opening_balance, s.closing_balance, len(s))\n"
    "for t in s.transactions:\n"
    "    print((t.value_date, t.debit_credit, t.amount, t.customer_reference, t.purpose))\n";

/* Puts `dir` first on sys.path; 0 on success, -1 with the error printed. */
static int prepend_path(const char *dir) {
  PyObject *entry = PyUnicode_DecodeFSDefault(dir);
  PyObject *path = PySys_GetObject("path"); /* borrowed: nothing runs before its use */
  int status = (path != NULL && entry != NULL) ? PyList_Insert(path, 0, entry) : -1;
  Py_XDECREF(entry);
  if (status < 0) {
    if (PyErr_Occurred()) PyErr_Print();
    else fprintf(stderr, "embed_rounds: sys.path is missing\n");
  }
  return status;
}

int main(int argc, char **argv) {
  for (int round = 1; round <= ROUNDS; ++round) {
    printf("round %d\n", round);
    fflush(stdout); /* before Python writes to the same descriptor */
    Py_Initialize();
    int failed = argc > 1 && prepend_path(argv[1]) < 0;
    if (!failed) failed = PyRun_SimpleString(script) < 0;
    if (Py_FinalizeEx() < 0) {
      fprintf(stderr, "embed_rounds: round %d: Py_FinalizeEx failed\n", round);
      return 1;
    }
    if (failed) {
      fprintf(stderr, "embed_rounds: round %d: the script failed\n", round);
      return 1;
    }
  }
  return 0;
}
