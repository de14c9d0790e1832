// A test program's own code comes from its subsystem's test-code archive and
// its main from the shared test main; an executable needs one source all the
// same.
