export const answer = "chunk";
