// What the search of the index page reads. Each list is one string whose entries are
// apart by U+001E, which no name or description holds: the records' names and
// descriptions in record-number order; the fields' names, types and descriptions, record
// by record; how many record pages each folder of records/ holds; and how many fields
// each record has.
window.SCHEMA_SEARCH = {
"recordNames": "customer\u001edepot\u001einvoice\u001elines\u001eorder\u001eproduct\u001ezone",
"recordTexts": "Who buys.\u001eWhere orders are sent from.\u001eWhat a customer is billed.\u001eOne line of an order.\u001e\u001e\u001eA delivery zone.",
"fieldNames": "id\u001ename\u001eyears\u001etown\u001etotal\u001elines\u001equantity\u001eprice\u001etotal\u001eplaced\u001eitems\u001ecode\u001eprice\u001ecolour\u001eweight\u001ename",
"fieldTypes": "long\u001echar\u001eint\u001echar\u001edouble\u001eint\u001eint\u001efloat\u001edouble\u001elong\u001eunsigned short\u001echar\u001elong\u001echar\u001edouble\u001echar",
"fieldTexts": "\u001e\u001ehow long a customer\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e",
"recordsPerFolder": 1000,
"fieldCounts": "3,1,2,2,3,4,1"
};
