" Vim syntax file for data definition sources (.ddl): the statement keywords, the types,
" decimal constants, comments, and the names that struct and connect introduce.
" Words are runs of printable characters other than the punctuation and /, and the
" keywords match case-sensitively, as the compiler reads them. Written by editor_grammars
" from the language's tables (cmake --build --preset default --target editor-grammars).
if exists("b:current_syntax")
  finish
endif

syn iskeyword 33-46,48-58,60-90,92,94-122,124,126
syn keyword ddlStatement prefix connect key struct
syn keyword ddlType unsigned char int short long float double
syn match ddlConstant "\<\d\+\>"
syn match ddlRecordName "\%(\<\%(struct\|connect\)\_s\+\)\@<=\k\+"
syn region ddlComment start="/\*" end="\*/" contains=@Spell

hi def link ddlStatement Statement
hi def link ddlType Type
hi def link ddlConstant Number
hi def link ddlRecordName Identifier
hi def link ddlComment Comment

let b:current_syntax = "ddl"
