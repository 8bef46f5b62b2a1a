// The song file's language for the editor, as one package: the language
// (songSyntax), its highlighting, both together as songLanguage(), and its
// linting (songLinter), which turns what the song reader reports into
// diagnostics at their places.
//
// The language is TOML, and inside the strings that hold steps (a render's
// `steps`, every value of the `[patterns]` table) the step tokens one by
// one, each by what it is: a note, a chord of notes joined by `+`, a hold, a
// rest, a bar line, a comment, a repeat's brackets and count, a pattern's
// use. A token that is none of these is marked as such; what is wrong with
// it the song reader says, in the diagnostics.

import { HighlightStyle, LanguageSupport, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { Tag, tags } from '@lezer/highlight';

// One tag for each kind of step token, each a kind of an ordinary tag, so
// that any highlighter shows them.
const stepTags = {
  note: Tag.define(tags.literal),
  chord: Tag.define(tags.literal),
  hold: Tag.define(tags.operator),
  rest: Tag.define(tags.operator),
  bar: Tag.define(tags.separator),
  repeat: Tag.define(tags.bracket),
  pattern: Tag.define(tags.variableName),
  stepComment: Tag.define(tags.comment),
};

// The characters that end a step token: those that separate tokens, the
// quotes that may end the string, and the brackets of a repeat.
const TokenEnd = /[\s|"'()]/;
const Note = /^(?:[A-G][#b]?-?\d{1,2}|n\d{1,3})$/;
const Chord = /^(?:[A-G][#b]?-?\d{1,2}|n\d{1,3})(?:\+(?:[A-G][#b]?-?\d{1,2}|n\d{1,3}))+$/;
// A pattern's name is whatever follows the @ up to the token's end; whether
// the song has such a pattern is for the reader to say.
const PatternUse = /^@./;
const RepeatCount = /^\*\d+$/;

// What a step token is, by its text: a name in stepTags, or 'invalid'.
export function stepTokenKind(token) {
  if (token === '-') {
    return 'hold';
  }
  if (token === '.') {
    return 'rest';
  }
  if (Note.test(token)) {
    return 'note';
  }
  if (Chord.test(token)) {
    return 'chord';
  }
  if (PatternUse.test(token)) {
    return 'pattern';
  }
  if (RepeatCount.test(token)) {
    return 'repeat';
  }
  return 'invalid';
}

function startState() {
  // string: the open string's quote and whether it holds steps; table: the
  // table whose keys follow; key: the key of the line, once read; value:
  // whether its `=` has been read.
  return { string: null, table: '', key: null, value: false };
}

function copyState(state) {
  return { ...state, string: state.string && { ...state.string } };
}

function holdsSteps(state) {
  return state.key === 'steps' || state.table === 'patterns';
}

// Inside a string, up to and including its closing quote.
function tokenInString(stream, state) {
  const { quote, steps } = state.string;
  if (stream.match(quote)) {
    state.string = null;
    return 'string';
  }
  if (!steps) {
    while (!stream.eol() && !stream.match(quote, false)) {
      // A basic string's escape may stand for its quote.
      if (stream.next() === '\\' && quote.startsWith('"')) {
        stream.next();
      }
    }
    return 'string';
  }
  if (stream.eatSpace()) {
    return null;
  }
  const next = stream.peek();
  if (next === '|') {
    stream.next();
    return 'bar';
  }
  if (next === '(' || next === ')') {
    stream.next();
    // A repeat's count may follow its closing bracket.
    if (next === ')') {
      stream.match(/^\*\d*/);
    }
    return 'repeat';
  }
  if (next === '#') {
    // A comment runs to the end of the line, or of a one-line string.
    while (!stream.eol() && !stream.match(quote, false)) {
      stream.next();
    }
    return 'stepComment';
  }
  if (next === '"' || next === "'") {
    // A quote that does not end the string.
    stream.next();
    return 'invalid';
  }
  let token = '';
  while (!stream.eol() && !TokenEnd.test(stream.peek())) {
    token += stream.next();
  }
  return stepTokenKind(token);
}

function tokenOutside(stream, state) {
  if (stream.sol()) {
    state.key = null;
    state.value = false;
  }
  if (stream.eatSpace()) {
    return null;
  }
  if (stream.peek() === '#') {
    stream.skipToEnd();
    return 'comment';
  }
  if (!state.value) {
    const header = stream.match(/^\[\[?\s*([^\]]*?)\s*\]\]?/);
    if (header) {
      state.table = header[1];
      return 'heading';
    }
    const key = stream.match(/^(?:[A-Za-z0-9_-]+|"[^"]*"|'[^']*')/);
    if (key) {
      state.key = key[0].replace(/^["']|["']$/g, '');
      return 'propertyName';
    }
    if (stream.eat('=')) {
      state.value = true;
      return 'operator';
    }
    stream.next();
    return null;
  }
  const quote = stream.match(/^(?:"""|'''|"|')/);
  if (quote) {
    state.string = { quote: quote[0], steps: holdsSteps(state) };
    return 'string';
  }
  if (stream.match(/^(?:true|false)\b/)) {
    return 'bool';
  }
  if (stream.match(/^[+-]?(?:inf|nan|\d[\d_]*(?:\.\d[\d_]*)?(?:[eE][+-]?\d+)?)/)) {
    return 'number';
  }
  stream.next();
  return null;
}

/// The tokenizer by itself, for a StreamLanguage.
export const songTokenizer = {
  name: 'wave-song',
  startState,
  copyState,
  token(stream, state) {
    // A one-line string ends with its line, closed or not.
    if (state.string && stream.sol() && state.string.quote.length === 1) {
      state.string = null;
    }
    return state.string ? tokenInString(stream, state) : tokenOutside(stream, state);
  },
  languageData: { commentTokens: { line: '#' } },
  tokenTable: stepTags,
};

/// The language alone.
export const songSyntax = StreamLanguage.define(songTokenizer);

// Each kind by a class of its own, whose colours the page's style sheet
// gives for a light and for a dark scheme.
const songHighlightStyle = HighlightStyle.define([
  { tag: stepTags.note, class: 'tok-note' },
  { tag: stepTags.chord, class: 'tok-chord' },
  { tag: stepTags.hold, class: 'tok-hold' },
  { tag: stepTags.rest, class: 'tok-rest' },
  { tag: stepTags.bar, class: 'tok-bar' },
  { tag: stepTags.repeat, class: 'tok-repeat' },
  { tag: stepTags.pattern, class: 'tok-pattern' },
  { tag: [tags.comment, stepTags.stepComment], class: 'tok-comment' },
  { tag: tags.heading, class: 'tok-heading' },
  { tag: tags.propertyName, class: 'tok-key' },
  { tag: tags.string, class: 'tok-string' },
  { tag: [tags.number, tags.bool], class: 'tok-number' },
  { tag: tags.operator, class: 'tok-operator' },
  { tag: tags.invalid, class: 'tok-invalid' },
]);

/// The highlighting alone.
export const songHighlighting = syntaxHighlighting(songHighlightStyle);

/// The song language with its highlighting, for an editor's extensions.
export function songLanguage() {
  return new LanguageSupport(songSyntax, [songHighlighting]);
}

// ---- Linting ----------------------------------------------------------------

/// The UTF-16 offset in `doc` of the reader's LINE and COLUMN, which count
/// from 1 and count characters (code points), not counting a leading
/// byte-order mark; the end of the line or text when they lie beyond.
export function offsetOfPosition(doc, line, column) {
  if (line > doc.lines) {
    return doc.length;
  }
  const { from, text } = doc.line(Math.max(1, line));
  let offset = line === 1 && text.startsWith('\uFEFF') ? 1 : 0;
  for (let counted = 1; counted < column && offset < text.length; counted += 1) {
    offset += text.codePointAt(offset) > 0xFFFF ? 2 : 1;
  }
  return from + offset;
}

// The end of the token that starts at `from`: the next separator or quote,
// on the same line.
function tokenEnd(doc, from) {
  const line = doc.lineAt(from);
  const rest = line.text.slice(from - line.from);
  const length = rest.search(/[\s|"']/);
  return from + Math.max(1, length < 0 ? rest.length : length);
}

/// One of the reader's reports ({line, column, message, isError}; line 0
/// for none) as a diagnostic over the token at its place; a report without
/// a place stands at the start.
export function diagnosticOf(doc, { line, column, message, isError }) {
  const severity = isError ? 'error' : 'warning';
  if (!(line > 0)) {
    return { from: 0, to: Math.min(doc.length, 1), severity, message };
  }
  const from = offsetOfPosition(doc, line, column);
  const to = from < doc.length ? Math.min(tokenEnd(doc, from), doc.lineAt(from).to) : from;
  return { from, to: Math.max(from, to), severity, message };
}

/// A lint source for the song language. read(text) resolves to what the
/// song reader says of the text, {problem, warnings} (problem a report or
/// null, warnings reports; either may be missing for none), or to null when
/// it has nothing to say of this text; onRead(result, doc) hears each
/// result that still matches the text.
export function songLinter(read, { onRead = () => {} } = {}) {
  return async (view) => {
    const { doc } = view.state;
    const result = await read(doc.toString());
    if (!result || view.state.doc !== doc) {
      return [];
    }
    onRead(result, doc);
    const warnings = result.warnings ?? [];
    const reports = result.problem ? [result.problem, ...warnings] : warnings;
    return reports.map((report) => diagnosticOf(doc, report));
  };
}
