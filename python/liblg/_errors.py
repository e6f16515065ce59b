"""The package's exceptions, and the one way its calls reach the compiled module."""
from . import _liblg


class Error(Exception):
    """A failure of the library, with the messages it registered."""


class ConflictError(Error):
    """A record whose key another record of the table holds; .record is that record's number."""

    def __init__(self, message, record):
        super().__init__(message)
        self.record = record


def call(function, *args):
    """function(*args), a library failure raised as Error or ConflictError."""
    try:
        return function(*args)
    except _liblg.ConflictError as e:
        message, record = e.args
        raise ConflictError(message, record) from None
    except _liblg.LibraryError as e:
        raise Error(str(e)) from None
