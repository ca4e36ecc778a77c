// Placeholder until the Qt face is written.
namespace mivex {}
