;;; eglot_test.el --- Emacs with eglot against DDLTOOL lsp  -*- lexical-binding: t -*-

;; Run by: emacs --batch -Q -l eglot_test.el, with DDLTOOL (the server), DDL_SOURCE
;; (shop.ddl) and DDL_MODE (editors/emacs/ddl-mode.el) in the environment.  It opens the
;; source in ddl-mode, lets eglot start the server the mode registers, waits for SCHEMAC's
;; diagnostic, asks for a hover and a definition, shuts the server down, and exits with
;; status 0 only when every answer was the expected one.

;;; Code:

;; -Q skips the activation of installed packages; Debian's elpa-eglot lives in the system's
;; package folder.
(require 'package)
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'cl-lib)

(defvar ddl-server-command)
(setq ddl-server-command (list (getenv "DDLTOOL") "lsp"))
(load (getenv "DDL_MODE") nil t)

(defvar eglot-test-failures nil)
(defvar eglot-test-diagnostics nil)

(defun eglot-test-check (ok what)
  (unless ok (push what eglot-test-failures)))

(advice-add 'eglot-handle-notification :before
            (lambda (_server method &rest params)
              (when (eq method 'textDocument/publishDiagnostics)
                (setq eglot-test-diagnostics (plist-get params :diagnostics)))))

(defun eglot-test-position (line character)
  (list :textDocument (eglot--TextDocumentIdentifier)
        :position (list :line line :character character)))

(defun eglot-test-run ()
  (find-file (getenv "DDL_SOURCE"))
  (eglot-test-check (eq major-mode 'ddl-mode) (format "major mode %s" major-mode))
  (apply #'eglot (eglot--guess-contact))
  (let ((server (eglot-current-server)))
    (eglot-test-check server "eglot did not start the server")
    (with-timeout (20 (push "no diagnostics arrived" eglot-test-failures))
      (while (not eglot-test-diagnostics) (accept-process-output nil 0.05)))
    (let* ((d (and eglot-test-diagnostics (aref eglot-test-diagnostics 0)))
           (start (plist-get (plist-get d :range) :start)))
      (eglot-test-check (equal (plist-get d :code) 113) (format "code %S" (plist-get d :code)))
      (eglot-test-check (equal (plist-get d :message) "record does not exist \"nothere\"")
                        (format "message %S" (plist-get d :message)))
      (eglot-test-check (and (equal (plist-get start :line) 7) (equal (plist-get start :character) 12))
                        (format "diagnostic at %S" start)))
    ;; Eglot without markdown-mode asks for plain text first: the hover comes without markup,
    ;; with markdown-mode it comes in Markdown.
    (let* ((hover (jsonrpc-request server :textDocument/hover (eglot-test-position 3 9)))
           (contents (plist-get hover :contents))
           (text (plist-get contents :value))
           (markdown (equal (plist-get contents :kind) "markdown")))
      (eglot-test-check (and text (eq markdown (and (fboundp 'gfm-view-mode) t))
                             (string-search (if markdown "**struct customer**: 4 bytes"
                                              "struct customer: 4 bytes, record number 0\n\noffset  size  field")
                                            text))
                        (format "hover %S" text)))
    (let* ((definition (jsonrpc-request server :textDocument/definition
                                        (eglot-test-position 6 13)))
           (start (plist-get (plist-get definition :range) :start)))
      (eglot-test-check (and (equal (plist-get start :line) 10)
                             (equal (plist-get start :character) 7))
                        (format "definition %S" definition)))
    ;; eglot-shutdown deletes the process right after its exit notification, so the test
    ;; sends the two itself and lets the server end on its own.
    (let ((process (jsonrpc--process server)))
      (jsonrpc-request server :shutdown nil)
      (jsonrpc-notify server :exit nil)
      (with-timeout (10 (push "the server did not end" eglot-test-failures))
        (while (process-live-p process) (accept-process-output nil 0.05)))
      (eglot-test-check (eq (process-exit-status process) 0)
                        (format "the server exited with %S" (process-exit-status process))))))

(condition-case err
    (with-timeout (50 (push "the test ran out of time" eglot-test-failures))
      (eglot-test-run))
  (error (push (format "error: %S" err) eglot-test-failures)))

(if eglot-test-failures
    (progn
      (dolist (failure (reverse eglot-test-failures))
        (message "Emacs: %s" failure))
      (kill-emacs 1))
  (message "Emacs: diagnostic, hover and definition as expected; the server exited with 0")
  (kill-emacs 0))

;;; eglot_test.el ends here
