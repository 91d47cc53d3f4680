// Prints what the npm package mdb-reader reads from a Jet file, as JSON:
//   node mdbreader-dump.mjs <mdb-reader folder> <file>
// {"tables": [names of the user tables], "all": [every table, system ones too],
//  "data": {table: {"columns": [[name, type], ...], "rows": [[value, ...], ...]}}}
// A value is null, a string (text, memo, currency), a number, a boolean,
// {"hex": "..."} (binary, OLE) or {"ms": milliseconds since 1970} (date/time).
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [folder, file] = process.argv.slice(2);
const { default: MDBReader } = await import(pathToFileURL(path.join(folder, "lib/node/index.js")).href);

const reader = new MDBReader(readFileSync(file));
const all = reader.getTableNames({ normalTables: true, systemTables: true });
const out = { tables: reader.getTableNames(), all, data: {} };
for (const name of all) {
    const table = reader.getTable(name);
    const columns = table.getColumns();
    const rows = table.getData().map((row) =>
        columns.map((c) => {
            const v = row[c.name];
            if (v === null || v === undefined) return null;
            if (Buffer.isBuffer(v)) return { hex: v.toString("hex") };
            if (v instanceof Date) return { ms: v.getTime() };
            return v;
        })
    );
    out.data[name] = { rowCount: table.rowCount, columns: columns.map((c) => [c.name, c.type]), rows };
}
process.stdout.write(JSON.stringify(out));
