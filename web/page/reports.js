// The song reader's reports ({file, line, column, message, isError}, as the
// workers hand them over) in the page's words.

// "a problem at line 6, column 13: what is wrong", or without a place
// "a problem: what is wrong".
export function problemInWords({ line, column, message }) {
  return line > 0 ? `a problem at line ${line}, column ${column}: ${message}` : `a problem: ${message}`;
}

// The report as the renderer prints it: "NAME:LINE:COLUMN: what".
export function reportLine({ file, line, column, message }) {
  return line > 0 ? `${file}:${line}:${column}: ${message}` : `${file}: ${message}`;
}
