// What the search of the index page reads. Each list is one string whose entries are
// apart by U+001E, which no name or description holds: the records' names and
// descriptions in record-number order; the fields' names, types and descriptions, record
// by record; how many record pages each folder of records/ holds; and how many fields
// each record has.
window.SCHEMA_SEARCH = {
"recordNames": "Audit\u001eauthor\u001eauthorship\u001ebranch\u001ecopy\u001efine\u001ehold\u001eloan\u001emember\u001ereading_list\u001estaff\u001etitle",
"recordTexts": "\u001e\u001eLinks titles and authors, many to many.\u001eA branch owns its copies and its staff.\u001e\u001e\u001e\u001e\u001e\u001eReading lists are kept per member group; no fields yet.\u001e\u001eA title is the work; a copy is one physical book of it.",
"fieldNames": "stamp\u001eaction\u001edetail\u001eauthor_id\u001ename\u001eposition\u001ebranch_no\u001ename\u001eaddress\u001eopening_hours\u001eshelf_mark\u001ebarcode\u001epurchase_price\u001econdition\u001efine_no\u001eamount\u001epaid\u001eplaced_on\u001equeue_position\u001eloaned_on\u001edue_on\u001ereturned_on\u001erenewals\u001ecard_no\u001ename\u001eemail\u001ejoined\u001estaff_no\u001ename\u001egrade\u001eisbn\u001eheading\u001eyear\u001elist_price",
"fieldTypes": "long\u001eunsigned char\u001echar\u001elong\u001echar\u001eunsigned char\u001eint\u001echar\u001echar\u001eunsigned short\u001echar\u001eunsigned long\u001edouble\u001eunsigned int\u001eunsigned int\u001edouble\u001eunsigned\u001elong\u001eunsigned short\u001elong\u001elong\u001elong\u001eunsigned short\u001eunsigned long\u001echar\u001echar\u001elong\u001eunsigned\u001echar\u001eunsigned char\u001echar\u001echar\u001eshort\u001efloat",
"fieldTexts": "\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001eminutes open, Monday first\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e\u001e",
"recordsPerFolder": 1000,
"fieldCounts": "3,2,1,4,4,3,2,4,4,0,3,4"
};
