;;; autoload_test.el --- ddl-mode through its generated autoloads  -*- lexical-binding: t -*-

;; Run by: emacs --batch -Q -l autoload_test.el, with DDL_MODE (editors/emacs/ddl-mode.el) in
;; the environment.  It copies the mode into a folder of its own, generates that folder's
;; autoloads as a package manager does, and loads them alone, without the mode: the mode is
;; then only announced; eglot loading first gets the server command without loading the mode;
;; and visiting a .ddl file loads the mode and turns it on.  Exits with status 0 only when
;; every step is as expected.

;;; Code:

(require 'cl-lib)

(defvar autoload-test-failures nil)

(defun autoload-test-check (ok what)
  (unless ok (push what autoload-test-failures)))

(defun autoload-test-generate (folder file)
  "Write the autoloads of the Lisp files in FOLDER into FILE."
  (if (fboundp 'loaddefs-generate)
      (loaddefs-generate folder file)
    (make-directory-autoloads folder file)))

(defun autoload-test-run (folder)
  (let ((autoloads (expand-file-name "ddl-mode-autoloads.el" folder)))
    (copy-file (getenv "DDL_MODE") (expand-file-name "ddl-mode.el" folder))
    (autoload-test-generate folder autoloads)
    (add-to-list 'load-path folder)
    (load autoloads nil t)
    (autoload-test-check (not (featurep 'ddl-mode)) "loading the autoloads loaded the mode")
    (autoload-test-check (autoloadp (symbol-function 'ddl-mode))
                         (format "ddl-mode is not autoloaded: %S" (symbol-function 'ddl-mode)))
    ;; Debian's elpa-eglot lives in the system's package folder, which -Q leaves out.
    (require 'package)
    (add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
    (package-initialize)
    (if (not (locate-library "eglot"))
        (message "Emacs: eglot not installed, its registration not checked")
      (require 'eglot)
      (defvar eglot-server-programs)
      (autoload-test-check (equal (cdr (assq 'ddl-mode eglot-server-programs))
                                  '("DDLTOOL" "lsp"))
                           (format "eglot's entry for ddl-mode: %S"
                                   (assq 'ddl-mode eglot-server-programs)))
      (autoload-test-check (not (featurep 'ddl-mode)) "loading eglot loaded the mode"))
    (let ((source (expand-file-name "shop.ddl" folder)))
      (with-temp-file source
        (insert "prefix p;\n\nstruct a\n    {\n    int b;\n    };\n"))
      (with-current-buffer (find-file-noselect source)
        (autoload-test-check (eq major-mode 'ddl-mode) (format "a .ddl file opens in %s" major-mode))
        (autoload-test-check (featurep 'ddl-mode) "the mode is on but its file was not loaded")
        (autoload-test-check (equal font-lock-defaults '(ddl-font-lock-keywords))
                             (format "font-lock-defaults %S" font-lock-defaults))))))

(let ((folder (make-temp-file "ddl-autoload" t)))
  (unwind-protect
      (condition-case err
          (autoload-test-run folder)
        (error (push (format "error: %S" err) autoload-test-failures)))
    (delete-directory folder t)))

(if autoload-test-failures
    (progn
      (dolist (failure (reverse autoload-test-failures))
        (message "Emacs: %s" failure))
      (kill-emacs 1))
  (message "Emacs: the autoloads announce ddl-mode and register it with eglot; a .ddl file opens in it")
  (kill-emacs 0))

;;; autoload_test.el ends here
