"""The examples' way of writing an output file: under a temporary name
beside it, renamed once complete, as the programs write theirs. The
examples import it from their own folder, where Python finds it when a
script there is run."""
import os
import tempfile


def replace_atomically(path, write):
    """Calls write(temporary_path) beside `path`, then renames it to `path`:
    a failure leaves neither a partial file nor the temporary one."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".",
                                         suffix=os.path.splitext(path)[1])
    os.close(handle)
    try:
        write(temporary)
        mask = os.umask(0)   # mkstemp made it 0600; give it a new file's mode
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise
