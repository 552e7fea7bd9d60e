"""The generators' command lines: positional arguments with an option or two among them."""


def take(args, flag):
    """Removes `flag VALUE` from args and returns VALUE, or None when the flag is not there."""
    if flag not in args:
        return None
    at = args.index(flag)
    value = args[at + 1]
    del args[at : at + 2]
    return value
