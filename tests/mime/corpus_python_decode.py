#!/usr/bin/env python3
"""Decodes every leaf part of every message of a corpus with Python's email
package, for the corpus test to compare with its own decoding.

usage: corpus_python_decode.py CORPUS_DIR OUT_DIR

Writes OUT_DIR/manifest.tsv, one line per leaf in depth-first order:
    relative path, leaf number, content type, transfer encoding, data file
and each leaf's decoded bytes (get_payload(decode=True)) into its data file.
"""
import email
import email.policy
import os
import sys


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    rows = []
    for folder, dirs, files in os.walk(corpus):
        dirs.sort()
        for name in sorted(files):
            if name == "SOURCES.md" or name.startswith("."):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, corpus)
            with open(path, "rb") as f:
                message = email.message_from_bytes(f.read(), policy=email.policy.compat32)
            leaf = 0
            for part in message.walk():
                if part.is_multipart():
                    continue
                data = part.get_payload(decode=True) or b""
                file_name = "%d.bin" % len(rows)
                with open(os.path.join(out, file_name), "wb") as f:
                    f.write(data)
                cte = str(part.get("content-transfer-encoding", "")).strip().lower()
                rows.append("\t".join([rel, str(leaf), part.get_content_type(), cte, file_name]))
                leaf += 1
    with open(os.path.join(out, "manifest.tsv"), "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
