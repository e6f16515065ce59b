"""The package's exceptions and warnings, and the one way its calls reach the compiled module."""
import warnings

from . import _liblg


class Error(Exception):
    """A failure of the library, with the messages it registered."""


class ConflictError(Error):
    """A record whose key another record of the table holds; .record is that record's number."""

    def __init__(self, message, record):
        super().__init__(message)
        self.record = record


class LibraryWarning(UserWarning):
    """A report the library makes of a call that goes on: a value cut to fit its field, say."""


def call(function, *args):
    """function(*args), a library failure raised as Error or ConflictError, and the reports the
    library made meanwhile (on any thread) as LibraryWarning."""
    try:
        return function(*args)
    except _liblg.ConflictError as e:
        message, record = e.args
        raise ConflictError(message, record) from None
    except _liblg.LibraryError as e:
        raise Error(str(e)) from None
    finally:
        for report in _liblg.take_reports():
            warnings.warn(report.rstrip("\n"), LibraryWarning, stacklevel=3)
