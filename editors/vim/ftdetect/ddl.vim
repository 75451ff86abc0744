" Data definition sources: files whose names end in .ddl.
autocmd BufRead,BufNewFile *.ddl setfiletype ddl
