// Who wrote an answer of the AI text dialogs.

/** "By provider · model", or the provider alone when the model is not known. */
export function byLine(provider: string | null | undefined, model?: string | null): string {
  if (!provider) return '';
  return model ? `By ${provider} · ${model}` : `By ${provider}`;
}
