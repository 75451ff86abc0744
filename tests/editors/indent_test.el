;;; indent_test.el --- ddl-mode's indentation against DDLTOOL fmt  -*- lexical-binding: t -*-

;; Run by: emacs --batch -Q -l indent_test.el, with DDLTOOL (the formatter), DDL_MODE
;; (editors/emacs/ddl-mode.el) and SOURCE_ROOT (the repository) in the environment.
;; `indent-region' over every golden source and bundled example as `DDLTOOL fmt -' lays it out
;; changes nothing; over badly indented sources it gives what fmt gives. Exits with status 0
;; only when every source agrees.

;;; Code:

(load (getenv "DDL_MODE") nil t)
(require 'cl-lib)

(defvar indent-test-failures 0)
(defvar indent-test-checked 0)

(defun indent-test-fmt (source)
  "SOURCE as `DDLTOOL fmt -' lays it out, or nil when fmt refuses it."
  (with-temp-buffer
    (insert source)
    (let ((coding-system-for-read 'binary) (coding-system-for-write 'binary))
      (when (eq 0 (call-process-region (point-min) (point-max) (getenv "DDLTOOL") t
                                       '(t nil) nil "fmt" "-"))
        (buffer-string)))))

(defun indent-test-indented (source)
  "SOURCE after `indent-region' over all of it in `ddl-mode'."
  (with-temp-buffer
    (insert source)
    (ddl-mode)
    (indent-region (point-min) (point-max))
    (buffer-string)))

(defun indent-test-expect (name source expected)
  (setq indent-test-checked (1+ indent-test-checked))
  (let ((got (indent-test-indented source)))
    (unless (equal got expected)
      (setq indent-test-failures (1+ indent-test-failures))
      (princ (format "%s: indent-region gives\n%s\nfmt gives\n%s\n" name got expected)))))

(defun indent-test-golden-sources ()
  "The .ddl sources of the golden cases, as (NAME . TEXT)."
  (let (sources)
    (dolist (file (directory-files-recursively
                   (expand-file-name "tests/golden" (getenv "SOURCE_ROOT")) "\\.golden\\'"))
      (with-temp-buffer
        (insert-file-contents-literally file)
        (goto-char (point-min))
        (while (re-search-forward "^--- file \\([^ \n]*\\.ddl\\).*\n" nil t)
          (let ((begin (point)))
            (re-search-forward "^--- " nil 'move)
            (push (cons (format "%s %s" (file-name-nondirectory file) (match-string 1))
                        (buffer-substring begin (line-beginning-position)))
                  sources)))))
    (nreverse sources)))

;; Every laid-out source: the golden ones fmt accepts and the bundled examples.
(let ((laid-out 0))
  (dolist (source (append (indent-test-golden-sources)
                          (mapcar (lambda (file)
                                    (cons file (with-temp-buffer
                                                 (insert-file-contents-literally
                                                  (expand-file-name file (getenv "SOURCE_ROOT")))
                                                 (buffer-string))))
                                  '("examples/shop.ddl" "examples/library.ddl"))))
    (let ((formatted (indent-test-fmt (cdr source))))
      (when formatted
        (setq laid-out (1+ laid-out))
        (indent-test-expect (car source) formatted formatted))))
  (when (< laid-out 10)
    (setq indent-test-failures (1+ indent-test-failures))
    (princ (format "only %d sources laid out by fmt\n" laid-out))))

;; Badly indented sources: the braces at column 0, statements anywhere, comments over several
;; lines (with and without stars, own-line and trailing) indented with their first line, tabs.
(dolist (source
         '("/* head\n * of the file\n */\nprefix p;\n\n  /* a record\n     over lines */\nstruct a\n{\n        key int x; /* k */\n\tchar y[3];\n  /* star\n   * lines\n   */\nconnect b key z; /* two\n                    lines */\n};\n\nstruct b\n  {\n long z;\n      };\n"
           "prefix p;\n\nstruct a\n        {\n        int b;\n            /* deep\n             * comment\n             */\n        };\n"))
  (let ((formatted (indent-test-fmt source)))
    (if (null formatted)
        (progn (setq indent-test-failures (1+ indent-test-failures))
               (princ (format "fmt refuses\n%s\n" source)))
      (unless (equal formatted source)
        (indent-test-expect "badly indented" source formatted)))))

(if (> indent-test-failures 0)
    (kill-emacs 1)
  (princ (format "Emacs: indent-region agrees with fmt on %d sources\n" indent-test-checked))
  (kill-emacs 0))

;;; indent_test.el ends here
