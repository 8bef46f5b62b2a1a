// The song's editor: the text with its language highlighted, and what the
// song reader says of it as diagnostics at their places, a moment after
// each change; while the song plays, the tokens that sound are marked. Tab
// leaves the editor, as it leaves any field, so that the page can be walked
// with the keyboard; Ctrl-Enter (Cmd-Enter) plays.

import {
  ChangeSet, EditorState, MapMode, Prec, StateEffect, StateField, Transaction,
} from '@codemirror/state';
import {
  Decoration, EditorView, drawSelection, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars,
  keymap, lineNumbers,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, isolateHistory } from '@codemirror/commands';
import { forEachDiagnostic, lintGutter, lintKeymap, linter } from '@codemirror/lint';
import { offsetOfPosition, songLanguage, songLinter } from './song-language.js';

// How long the text must rest before it is read again, in milliseconds: long
// enough that a note being typed is not flagged before its octave.
export const CheckDelayMs = 250;

// The tokens that sound: a mark over each, set as a whole by setSounding
// and moved with the text as it changes.
const setSounding = StateEffect.define();
const soundingMark = Decoration.mark({ class: 'cm-sounding' });
const soundingField = StateField.define({
  create: () => Decoration.none,
  update(marks, transaction) {
    let updated = marks.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (effect.is(setSounding)) {
        updated = Decoration.set(effect.value.map(({ from, to }) => soundingMark.range(from, to)), true);
      }
    }
    return updated;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The reader's place of a character: its line, and its column counting
// characters (code points) from 1, as the reader counts them.
function placeOf(doc, offset) {
  const line = doc.lineAt(offset);
  return { line: line.number, column: [...line.text.slice(0, offset - line.from)].length + 1 };
}

// The editor in `parent`, holding `text`. check(text) resolves to the
// reader's {problem, warnings, tracks} or null when it cannot read;
// onChecked(result) hears each result that still matches the text; onPlay()
// is Ctrl-Enter; onChange(byUser) hears every change of the text, byUser
// whether it was typed, pasted, dropped or undone rather than set;
// onDropFile(file) takes a file dropped on the editor, which the editor
// then leaves alone.
export function createEditor({
  parent, text, label, check, onChecked, onPlay, onChange = () => {}, onDropFile = () => {},
}) {
  // The text whose diagnostics are shown: set just after the linter has
  // shown them.
  let shownFor = null;
  const onRead = (result, doc) => {
    setTimeout(() => {
      shownFor = doc;
    });
    onChecked(result);
  };
  const playKeys = Prec.highest(keymap.of([{ key: 'Mod-Enter', run: () => { onPlay(); return true; } }]));
  // The texts followed, each with the changes made since: see track().
  const tracked = new Set();
  const hearChanges = EditorView.updateListener.of((update) => {
    if (!update.docChanged) {
      return;
    }
    for (const since of tracked) {
      since.changes = since.changes.compose(update.changes);
    }
    onChange(update.transactions.some((transaction) => transaction.isUserEvent('input')
      || transaction.isUserEvent('delete') || transaction.isUserEvent('undo') || transaction.isUserEvent('redo')
      || transaction.isUserEvent('move')));
  });
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        playKeys,
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightSpecialChars(),
        history(),
        drawSelection(),
        highlightActiveLine(),
        songLanguage(),
        linter(songLinter(check, { onRead }), { delay: CheckDelayMs }),
        lintGutter(),
        keymap.of([...defaultKeymap, ...historyKeymap, ...lintKeymap]),
        // A tab stop of its own, as its contenteditable is already, said
        // outright for tools that look only for tabindex.
        EditorView.contentAttributes.of({ 'aria-label': label, 'aria-multiline': 'true', tabindex: '0' }),
        EditorView.lineWrapping,
        soundingField,
        hearChanges,
        EditorView.domEventHandlers({
          drop(event) {
            const file = event.dataTransfer?.files?.[0];
            if (!file) {
              return false;
            }
            event.preventDefault();
            onDropFile(file);
            return true;
          },
        }),
      ],
    }),
  });
  return {
    view,
    text: () => view.state.doc.toString(),
    // Replaces the whole text, as one change that can be undone on its
    // own, never with the typing just before or after it, unless
    // `undoable` is false.
    setText(newText, undoable = true) {
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: newText },
        annotations: [Transaction.addToHistory.of(undoable), isolateHistory.of('full')],
      });
    },
    // The text as it stands, as the editor holds it (a Text).
    doc: () => view.state.doc,
    // Follows the text as it stands now through the changes to come:
    // {text, map(from, to), rangeOf(beginLine, beginColumn, endLine,
    // endColumn), forget()}: text the text now; map gives where the stretch
    // from `from` to `to` of that text is now, rangeOf where the stretch
    // between two places of it as the reader counts them (lines and
    // columns from 1) is now, each {from, to} or null when it was deleted.
    track() {
      const { doc } = view.state;
      const since = { changes: ChangeSet.empty(doc.length) };
      tracked.add(since);
      // The offsets of the places asked for, each found once.
      const offsets = new Map();
      const offsetOf = (line, column) => {
        const key = line * 2 ** 21 + column;
        let offset = offsets.get(key);
        if (offset === undefined) {
          offset = offsetOfPosition(doc, line, column);
          offsets.set(key, offset);
        }
        return offset;
      };
      const map = (from, to) => {
        const start = since.changes.mapPos(from, 1, MapMode.TrackDel);
        const end = since.changes.mapPos(to, -1, MapMode.TrackDel);
        return start === null || end === null || end <= start ? null : { from: start, to: end };
      };
      return {
        text: doc.toString(),
        map,
        rangeOf: (beginLine, beginColumn, endLine, endColumn) => map(offsetOf(beginLine, beginColumn),
          offsetOf(endLine, endColumn)),
        forget: () => tracked.delete(since),
      };
    },
    // Marks the stretches `ranges` ([{from, to}], offsets in the text as it
    // stands) as sounding, and only them.
    showSounding(ranges) {
      view.dispatch({ effects: setSounding.of(ranges) });
    },
    // The stretches marked as sounding, with their text, for a look from
    // the tests: [{from, to, text}], in the order of the text.
    sounding() {
      const shown = [];
      view.state.field(soundingField).between(0, view.state.doc.length, (from, to) => {
        shown.push({ from, to, text: view.state.doc.sliceString(from, to) });
      });
      return shown;
    },
    // The selection's main stretch, as the reader counts places: {begin,
    // end}, each {line, column}.
    selectedPlaces() {
      const { from, to } = view.state.selection.main;
      return { begin: placeOf(view.state.doc, from), end: placeOf(view.state.doc, to) };
    },
    // Selects from `from` to `to` (offsets), for the tests and the page.
    select(from, to) {
      view.dispatch({ selection: { anchor: from, head: to }, scrollIntoView: true });
    },
    // Whether the diagnostics shown are those of the text as it stands.
    checked: () => shownFor === view.state.doc,
    // The diagnostics shown, with their lines and columns counted as the
    // reader counts them, for a look from the tests.
    diagnostics() {
      const shown = [];
      forEachDiagnostic(view.state, (diagnostic, from, to) => {
        const line = view.state.doc.lineAt(from);
        const before = line.text.slice(0, from - line.from);
        shown.push({
          severity: diagnostic.severity,
          message: diagnostic.message,
          line: line.number,
          column: [...before].length + 1,
          text: view.state.doc.sliceString(from, to),
        });
      });
      return shown;
    },
  };
}
