// The lines of a list in byte order by DuckDB's ORDER BY: node duckdb_sort.mjs LIST OUT (one
// entry a line; empty lines may be left out).
import { DuckDBInstance } from "@duckdb/node-api";

const [list, out] = process.argv.slice(2);
const quoted = (path) => "'" + path.replaceAll("'", "''") + "'";
const instance = await DuckDBInstance.create(":memory:");
const connection = await instance.connect();
await connection.run(
  `COPY (SELECT a FROM read_csv(${quoted(list)}, columns = {'a': 'VARCHAR'}, header = false, ` +
    `delim = '\\x01', quote = '', escape = '', auto_detect = false) ORDER BY a) ` +
    `TO ${quoted(out)} (HEADER false, QUOTE '', DELIMITER '\\x01')`
);
