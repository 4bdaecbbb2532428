#!/usr/bin/python3
"""Writes the addresses of a list (one per line) that python3-email-validator accepts, with
deliverability checks off, one per line with CR LF, as brisko-clean writes its survivors.

Usage: email_validator_filter.py LIST OUT
"""
import sys

from email_validator import EmailNotValidError, validate_email


def main():
    with open(sys.argv[1], encoding="utf-8", errors="surrogateescape") as src, \
            open(sys.argv[2], "w", encoding="utf-8", errors="surrogateescape") as out:
        for line in src:
            address = line.rstrip("\n")
            try:
                validate_email(address, check_deliverability=False, allow_smtputf8=True)
            except (EmailNotValidError, UnicodeError):
                continue
            out.write(address + "\r\n")


if __name__ == "__main__":
    main()
