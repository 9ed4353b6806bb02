// The delivered database: every table of the product with its fields,
// primary key and secondary indexes, and the one layout row.
//
//   createDeliveredSchema(*db);   // on an empty database
#pragma once

#include "schema_types.h"

namespace keldo::db {

class Database;

// Every table of the delivered database, in a stable order.
const QList<TableDef>& deliveredTables();
// The delivered definition of a table (name without case, ".db" allowed);
// nullptr for a table the product does not deliver (working tables).
const TableDef* deliveredTable(const QString& name);
// A field name spelled as the program spells it ("Cod_faixa" for the
// "cod_faixa" that PostgreSQL reports); unknown names come back unchanged.
QString programFieldName(const QString& table, const QString& engineName);

// The delivered definition of a field; nullptr when unknown.
const FieldDef* deliveredField(const QString& table, const QString& field);
// An index name spelled as the program spells it ("IDX_NOME").
QString programIndexName(const QString& table, const QString& engineName);

// The program's own tables (prefix keldo_), which the collector never reads:
// created with the delivered database and, when missing, at every session
// open (createOwnTables). Not among deliveredTables(): maintenance and
// migration leave them alone.
const QList<TableDef>& ownTables();
// The audit trail of changes to recorded punches (punches/audit_trail.h).
inline constexpr const char* kAuditTable = "keldo_auditoria";
// Periods closed for changes, per company or for all (punches/closed_periods.h).
inline constexpr const char* kClosingTable = "keldo_fechamento";
// Contractual schedules and each employee's history of them
// (worktime/schedule.h).
inline constexpr const char* kScheduleTable = "keldo_horario";
inline constexpr const char* kAssignmentTable = "keldo_horario_funcionario";
// The employees' CPF, PIS, admission and job title (registry/legal_data.h).
inline constexpr const char* kEmployeeLegalTable = "keldo_funcionario_legal";
// The punches taken from AFD files, by clock and NSR
// (punches/imported_punches.h).
inline constexpr const char* kAfdLedgerTable = "keldo_afd_importacao";
// Justification codes and the justifications recorded for employees
// (worktime/justification.h). Names of own tables stay within the 20
// characters of keldo_auditoria.tabela.
inline constexpr const char* kJustificationCodeTable = "keldo_justificativa";
inline constexpr const char* kJustificationTable = "keldo_justif_func";
// The payroll program's event code of each figure of the hours
// (worktime/payroll_events.h).
inline constexpr const char* kPayrollEventTable = "keldo_evento_folha";

// Creates those of ownTables() that the database lacks, and the columns a
// later version added to those it has, in one write transaction; a no-op when
// nothing is missing. Throws DbError.
void createOwnTables(Database& db);

// Name of the extra index on registro that serves per-employee, per-day
// look-ups.
inline constexpr const char* kRegistroDayIndex = "IDX_MATDATAHORA";

// Creates every table, key and index and the layout row, in one transaction.
// Throws DbError when a table already exists.
void createDeliveredSchema(Database& db);

// Brings a database made by an earlier version to what this one expects; run
// at every session open, in one write transaction, and a no-op when nothing
// is out of date. Today: name indexes on the function of earlier versions are
// built again on plain SQL (their columns and data stay as they are).
void upgradeSchema(Database& db);

} // namespace keldo::db
