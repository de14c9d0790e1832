// Placeholder so that the core library exists before any subsystem source does.
