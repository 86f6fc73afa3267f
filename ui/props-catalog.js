// The server.properties catalogue: one entry per key that the grouped editor and
// the raw table know how to label and edit. Entries arrive with the editor.
var PROPS_CATALOG = [];
