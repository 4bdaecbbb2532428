// The addresses of a list that a suppression file does not name, letter case ignored, by a
// DuckDB anti-join: node duckdb_anti_join.mjs SUPPRESSION LIST OUT (one entry a line each;
// empty lines may be left out, and the order is DuckDB's).
import { DuckDBInstance } from "@duckdb/node-api";

const [suppression, list, out] = process.argv.slice(2);
const quoted = (path) => "'" + path.replaceAll("'", "''") + "'";
const lines = (path) =>
  `read_csv(${quoted(path)}, columns = {'a': 'VARCHAR'}, header = false, delim = '\\x01', ` +
  `quote = '', escape = '', auto_detect = false)`;
const instance = await DuckDBInstance.create(":memory:");
const connection = await instance.connect();
await connection.run(
  `COPY (SELECT l.a FROM ${lines(list)} l ANTI JOIN ${lines(suppression)} s ` +
    `ON lower(l.a) = lower(trim(s.a))) TO ${quoted(out)} ` +
    `(HEADER false, QUOTE '', DELIMITER '\\x01')`
);
