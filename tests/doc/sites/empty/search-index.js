// What the search of the index page reads. Each list is one string whose entries are
// apart by U+001E, which no name or description holds: the records' names and
// descriptions in record-number order; the fields' names, types and descriptions, record
// by record; how many record pages each folder of records/ holds; and how many fields
// each record has.
window.SCHEMA_SEARCH = {
"recordNames": "",
"recordTexts": "",
"fieldNames": "",
"fieldTypes": "",
"fieldTexts": "",
"recordsPerFolder": 1000,
"fieldCounts": ""
};
