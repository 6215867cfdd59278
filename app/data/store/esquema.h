#pragma once

// The store's schema: the statements of each version and the description that the check at every
// open compares, whatever text a schema was written with.

#include <SQLiteCpp/Database.h>

#include <string>
#include <tuple>
#include <vector>

namespace tamarel::esquema {

inline constexpr int kVersionActual = 7;

// Version 1, whole.
extern const char* const kCreateVersion1;

// Runs the steps after version `after` up to version `upTo`.
void applySteps(SQLite::Database& db, int after, int upTo);

// What a schema is made of: every object with its kind and table, every table's columns and every
// index's columns. Triggers and views appear as objects, so any of them makes the description
// differ.
using SchemaRow = std::tuple<std::string, std::string, std::string, std::string>;

std::vector<SchemaRow> describeSchema(SQLite::Database& db);

// The schema a file of `version` must have: built in memory by the same steps.
std::vector<SchemaRow> expectedSchema(int version);

// That of the current version, as the build described it: building it takes longer than the rest
// of an open, and it is the same at every start.
const std::vector<SchemaRow>& currentSchema();

} // namespace tamarel::esquema
