// A write transaction of one connection that is rolled back unless committed,
// however the scope ends:
//
//   db::WriteTransaction tx(db);   // BEGIN (IMMEDIATE on SQLite)
//   ... writes ...
//   tx.commit();                   // an exception before this rolls back
#pragma once

#include "database.h"

namespace keldo::db {

class WriteTransaction {
public:
    explicit WriteTransaction(Database& db) : db_(db) { db_.begin(); }
    ~WriteTransaction() {
        if (open_) {
            try {
                db_.rollback();
            } catch (...) {
                // The engine drops an unfinished transaction with the
                // connection anyway; the error that got us here matters more.
            }
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit() {
        db_.commit();
        open_ = false;
    }

private:
    Database& db_;
    bool open_ = true;
};

} // namespace keldo::db
