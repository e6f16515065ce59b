// Runs one SQL statement in a new in-memory DuckDB, as a whole process for
// bench/peers.py to time: node duckdb_query.mjs THREADS SQL.  THREADS is
// the number of worker threads DuckDB may use (the processors the process
// is allowed, as bench/peers.py counts them).
import { DuckDBInstance } from '@duckdb/node-api';

const [threads, sql] = process.argv.slice(2);
if (!threads || !sql) {
    console.error('usage: node duckdb_query.mjs THREADS SQL');
    process.exit(2);
}
const instance = await DuckDBInstance.create(':memory:', { threads });
const connection = await instance.connect();
await connection.run(sql);
