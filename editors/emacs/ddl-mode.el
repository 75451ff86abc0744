;;; ddl-mode.el --- Major mode for data definition sources  -*- lexical-binding: t -*-

;; Keywords: languages

;;; Commentary:

;; Editing .ddl sources: the keywords, types, constants and comments coloured, lines
;; indented as `DDLTOOL fmt' lays them out, and the language server `DDLTOOL lsp'
;; registered with eglot, so that
;; M-x eglot (or `eglot-ensure' in `ddl-mode-hook') brings SCHEMAC's diagnostics as you
;; type, hover, go to definition, rename, completion and formatting.

;;; Code:

(defgroup ddl nil
  "Data definition sources."
  :group 'languages)

(defcustom ddl-indent-offset 4
  "Indentation of the statements of a struct body."
  :type 'integer)

;; Autoloaded too, as eglot's entry below reads it when eglot loads, perhaps before the mode.
;;;###autoload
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

(defun ddl--body-line-p ()
  "Whether the line at point is indented as a struct body.
That is a line inside a body, or one that opens it with its brace."
  (let ((depth (car (syntax-ppss (line-beginning-position)))))
    (or (> depth 0)
        (save-excursion
          (back-to-indentation)
          (eq (char-after) ?{)))))

(defun ddl--comment-continuation-column ()
  "The column of a line inside a comment begun above, or `keep'.
A line that begins with a star goes one column right of the comment's
slash, under its star; any other line of a comment keeps its column."
  (let ((state (syntax-ppss (line-beginning-position))))
    (when (nth 4 state)
      (save-excursion
        (back-to-indentation)
        (if (eq (char-after) ?*)
            (progn (goto-char (nth 8 state)) (1+ (current-column)))
          'keep)))))

(defun ddl--shift-comment-lines (by)
  "Move BY columns the later lines of a comment that begins on this line."
  (save-excursion
    (end-of-line)
    (let ((state (syntax-ppss)))
      (when (and (nth 4 state) (/= by 0))
        (goto-char (nth 8 state))
        (let ((end (save-excursion (forward-comment 1) (point))))
          (forward-line 1)
          (while (and (<= (point) end) (not (eobp)))
            (unless (looking-at-p "[ \t]*$")
              (indent-line-to (max 0 (+ (current-indentation) by))))
            (forward-line 1)))))))

(defun ddl-indent-line ()
  "Indent the current line as `DDLTOOL fmt' lays it out.
The braces of a struct and the statements between them go
`ddl-indent-offset' columns in, everything else to column 0.  A comment
over several lines moves as a whole with its first line; of its later
lines, those that begin with a star line up under its first star."
  (interactive)
  (let* ((continuation (ddl--comment-continuation-column))
         (column (cond ((eq continuation 'keep) (current-indentation))
                       (continuation)
                       ((ddl--body-line-p) ddl-indent-offset)
                       (t 0)))
         (by (- column (current-indentation))))
    (if (<= (current-column) (current-indentation))
        (indent-line-to column)
      (save-excursion (indent-line-to column)))
    (unless continuation (ddl--shift-comment-lines by))))

;;;###autoload
(define-derived-mode ddl-mode prog-mode "DDL"
  "Major mode for data definition sources."
  (setq-local font-lock-defaults '(ddl-font-lock-keywords))
  (setq-local comment-start "/* ")
  (setq-local comment-end " */")
  (setq-local comment-start-skip "/\\*+[ \t]*")
  (setq-local indent-tabs-mode nil)
  (setq-local indent-line-function #'ddl-indent-line))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.ddl\\'" . ddl-mode))

(defvar eglot-server-programs)

;;;###autoload
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs `(ddl-mode . ,ddl-server-command)))

(provide 'ddl-mode)

;;; ddl-mode.el ends here
