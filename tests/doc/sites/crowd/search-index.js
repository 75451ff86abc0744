// What the search of the index page reads. Each list is one string whose entries are
// apart by U+001E, which no name or description holds: the records' names and
// descriptions in record-number order; the fields' names, types and descriptions, record
// by record; how many record pages each folder of records/ holds; and how many fields
// each record has.
window.SCHEMA_SEARCH = {
"recordNames": "hub\u001elonely\u001eshared\u001espoke0\u001espoke1\u001espoke2\u001espoke3\u001espoke4\u001espoke5\u001espoke6\u001espoke7",
"recordTexts": "The hub owns eight records: its diagram shows five and counts the rest.\u001e\u001eOwned by three spokes through keyed connections.\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e",
"fieldNames": "id\u001eweights\u001etag\u001elevel\u001elevel\u001elevel\u001elevel\u001elevel\u001elevel\u001elevel\u001elevel",
"fieldTypes": "unsigned long\u001edouble\u001echar\u001eunsigned char\u001eunsigned char\u001eunsigned char\u001eunsigned char\u001eunsigned char\u001eunsigned char\u001eunsigned char\u001eunsigned char",
"fieldTexts": "\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e",
"recordsPerFolder": 1000,
"fieldCounts": "1,0,2,1,1,1,1,1,1,1,1"
};
