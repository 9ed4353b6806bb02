// The data of the employee list (menu "&Relatórios" → "Colaboradores"): the
// working table `tmp` in the temporary directory, one row per employee in
// the order tbFuncs has when the list is asked for, with the employee's
// company by name.
//
//   int n = printEmployeeList(dm, [](db::Table& tmp) { preview(tmp); });
//
// Plain Qt Core: keldoctl, the report and the tests call it alike.
#pragma once

#include <functional>

namespace keldo::db {
class Table;
class TDDados;
} // namespace keldo::db

namespace keldo::registry {

// The columns of `tmp`, in order; the last holds the company's name.
inline constexpr const char* kEmployeeListFields[] = {
    "matricula", "nome", "endereco", "cidade", "uf", "telefone", "obs", "codigo", "empresa"};
// Width of a column of `tmp`: at least this, and never narrower than the
// employee field it copies, so no value reaches the list cut short.
inline constexpr int kEmployeeListMinWidth = 50;

// Creates `tmp` anew in the temporary directory through tbTemp (replacing
// the one a former list left) and fills it: the employees in the order of
// tbFuncs, read beside its current row (tbFuncs does not move), each company
// name looked up through qySQL ("select nome from empresa where codigo =
// :pcod"); an employee whose company does not exist, or who has none, gets
// an empty name. tbTemp is left open on `tmp`. Returns the rows written.
// Throws db::DbError; tbTemp is then closed.
int fillEmployeeList(db::TDDados& dm);

// The whole entry: fills `tmp`, puts tbFuncs in "nome" order, hands the
// open tbTemp to `print` and closes tbTemp after it, however `print` ends.
int printEmployeeList(db::TDDados& dm, const std::function<void(db::Table& tmp)>& print);

} // namespace keldo::registry
