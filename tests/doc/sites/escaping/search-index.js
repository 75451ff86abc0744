// What the search of the index page reads. Each list is one string whose entries are
// apart by U+001E, which no name or description holds: the records' names and
// descriptions in record-number order; the fields' names, types and descriptions, record
// by record; how many record pages each folder of records/ holds; and how many fields
// each record has.
window.SCHEMA_SEARCH = {
"recordNames": "a\u003cb\u003e\u001ex\u0026y",
"recordTexts": "Tries to end the script: \u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e\nand a second line with an ampersand \u0026 a quote \".\u001eBytes that are not UTF-8 (caf�), a bell (�) and UTF-8 (café, €).",
"fieldNames": "q\"uote\u001eit's\u001ek",
"fieldTypes": "char\u001eint\u001elong",
"fieldTexts": "\u003cimg src=x onerror=alert(2)\u003e\u001e\u001e--\u003e \u003c!-- ]]\u003e",
"recordsPerFolder": 1000,
"fieldCounts": "2,1"
};
