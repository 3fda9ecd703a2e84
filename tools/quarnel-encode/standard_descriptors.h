// The process's descriptors 0, 1 and 2, made safe before the tool opens any file of its own.
#pragma once

// A standard descriptor the caller closed (`2>&-`) would be handed to the next file the tool
// opens, an input or a temporary output, and the messages or JPEG bytes meant for that stream
// would then land inside the file. So each closed one is opened on the null device, in the
// direction the stream is not used in (standard input for writing, standard output and standard
// error for reading): its number stays taken, and every read or write through it still fails
// and is reported, as it would have on the closed descriptor.
// Returns false if a closed descriptor could not be opened; the tool must not run then.
bool ReserveStandardDescriptors();
