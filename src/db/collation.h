// The case- and accent-insensitive order of Portuguese names.
//
// "álvaro", "Alvaro" and "ALVARO" are equal; all of them sort before
// "Bruno". Comparison is at the primary level only, like ICU's strength 1
// (the collation the PostgreSQL dialect declares), so both engines order and
// find names alike: blanks first, then punctuation and symbols, digits, and
// letters by their base letter.
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace keldo::db {

// The name of the collation on SQLite connections (registered by Database),
// for queries that order by name.
inline constexpr const char* kSqliteCiCollation = "KELDO_CI";
// The function the name indexes of earlier versions held on SQLite. Every
// connection still registers it, so an old file can be read until its session
// open rebuilds those indexes on foldSql(); nothing new is made with it.
inline constexpr const char* kSqliteFoldFunction = "keldo_fold";

// `term` folded in plain SQL: the accented Latin-1 letters replaced by their
// base letter, then lower(). The SQLite name indexes hold this expression and
// the values compared with them go through it too, so the sqlite3 shell and
// any other SQLite program can check and write the tables. Names then order
// by the code points of their folded text ("alvaro" = "Álvaro" < "bruno").
QString foldSql(const QString& term);

QByteArray foldKey(std::string_view utf8);

// <0, 0, >0 as a sorts before, with or after b. Both are UTF-8; invalid bytes
// compare by their value.
int compareFolded(std::string_view a, std::string_view b);
int compareFolded(const QString& a, const QString& b);

} // namespace keldo::db
