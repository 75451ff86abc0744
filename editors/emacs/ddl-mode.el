;;; ddl-mode.el --- Major mode for data definition sources  -*- lexical-binding: t -*-

;; Keywords: languages

;;; Commentary:

;; Editing .ddl sources: the keywords, types, constants and comments coloured, struct
;; bodies indented, and the language server `DDLTOOL lsp' registered with eglot, so that
;; M-x eglot (or `eglot-ensure' in `ddl-mode-hook') brings SCHEMAC's diagnostics as you
;; type, hover, go to definition, rename, completion and formatting.

;;; Code:

(defgroup ddl nil
  "Data definition sources."
  :group 'languages)

(defcustom ddl-indent-offset 4
  "Indentation of the statements of a struct body."
  :type 'integer)

(defcustom ddl-server-command '("DDLTOOL" "lsp")
  "The command that starts the language server."
  :type '(repeat string))

;; The words below are written by editor_grammars from the language's tables
;; (cmake --build --preset default --target editor-grammars); edit those, not these.
(defconst ddl-font-lock-keywords
  `((,(regexp-opt '("prefix" "connect" "key" "struct") 'symbols) . font-lock-keyword-face)
    (,(regexp-opt '("unsigned" "char" "int" "short" "long" "float" "double") 'symbols)
     . font-lock-type-face)
    ("\\_<\\(?:struct\\|connect\\)[ \t\n]+\\(\\(?:\\sw\\|\\s_\\)+\\)" 1 font-lock-function-name-face)
    ("\\_<[0-9]+\\_>" . font-lock-constant-face))
  "What `ddl-mode' colours besides comments.")
;; End of the written words.

(defvar ddl-mode-syntax-table
  (let ((table (make-syntax-table)))
    ;; Every printable byte but the punctuation is part of a word.
    (dolist (char (string-to-list "!\"#$%&'()+,-.:<=>?@\\^_`|~"))
      (modify-syntax-entry char "_" table))
    (modify-syntax-entry ?/ ". 14" table)
    (modify-syntax-entry ?* ". 23" table)
    (modify-syntax-entry ?\; "." table)
    (modify-syntax-entry ?\n " " table)
    table)
  "Syntax table of `ddl-mode': comments between /* and */, no nesting.")

(defun ddl-indent-line ()
  "Indent the current line: statements inside a struct body by `ddl-indent-offset'."
  (interactive)
  (let* ((depth (save-excursion (car (syntax-ppss (line-beginning-position)))))
         (closing (save-excursion
                    (back-to-indentation)
                    (eq (char-after) ?})))
         (column (if (and (> depth 0) (not closing)) ddl-indent-offset 0)))
    (if (<= (current-column) (current-indentation))
        (indent-line-to column)
      (save-excursion (indent-line-to column)))))

;;;###autoload
(define-derived-mode ddl-mode prog-mode "DDL"
  "Major mode for data definition sources."
  (setq-local font-lock-defaults '(ddl-font-lock-keywords))
  (setq-local comment-start "/* ")
  (setq-local comment-end " */")
  (setq-local comment-start-skip "/\\*+[ \t]*")
  (setq-local indent-line-function #'ddl-indent-line))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.ddl\\'" . ddl-mode))

(defvar eglot-server-programs)

;;;###autoload
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs `(ddl-mode . ,ddl-server-command)))

(provide 'ddl-mode)

;;; ddl-mode.el ends here
